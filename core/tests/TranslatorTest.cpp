#include "core/tests/StateTreeTestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace statetreetest;

// A translator that keeps the base behaviour, served for tag 15 by a test factory.
class PlainTranslator : public Translator
{
public:
    using Translator::Translator;
    void toJson(QJsonObject&, const State&) override {}
    void fromJson(QJsonObject) override {}
};

class PlainFactory : public TranslatorFactory
{
public:
    vey::refptr<Translator> create(const vey::WeakRef<Property>& property, int32_t type) override
    {
        if (type == StateTag::ByteArray)
            return vey::makeRefcounted<PlainTranslator>(property);
        return TranslatorFactory::create(property, type);
    }
};

State bytes(int32_t type, const QByteArray& content)
{
    uint8_t* p = nullptr;
    State v = StateValue::allocate(type, content.size(), &p);
    if (p)
        std::memcpy(p, content.constData(), size_t(content.size()));
    return v;
}

State removeCommand(int32_t index)
{
    return bytes(StateTag::ChildListRemove, QByteArray(reinterpret_cast<const char*>(&index), 4));
}

TEST(TranslatorFactory, ClassTable)
{
    auto map = makeMap();
    auto property = map->findProperty("/Factory/Probe");
    auto factory = map->translatorFactory();
    for (int32_t tag = -2; tag <= 29; ++tag) {
        SCOPED_TRACE(tag);
        vey::refptr<Translator> t = factory->create(vey::WeakRef<Property>(property.get()), tag);
        if (tag == StateTag::ChildList)
            EXPECT_TRUE(dynamic_cast<ChildListTranslator*>(t.get()));
        else if (tag == StateTag::String)
            EXPECT_TRUE(dynamic_cast<StringTranslator*>(t.get()));
        else
            EXPECT_FALSE(t);
        if (t) {
            EXPECT_EQ(t->cachedType(), State::NoValue);
            EXPECT_EQ(t->stateProperty(), property);
            // Each call makes a new object.
            EXPECT_NE(factory->create(vey::WeakRef<Property>(property.get()), tag), t);
        }
    }
}

TEST(TranslatorFactory, DefaultValues)
{
    TesselTranslatorFactory factory;
    struct Case
    {
        int32_t tag;
        int32_t type;
        int32_t size;
    } cases[] = {
        {0, 0, 88}, {1, 1, 160}, {2, -1, 0}, {3, 3, 160},  {4, 4, 48},  {5, -1, 0},  {6, -1, 0},
        {7, 7, 32}, {8, 8, 2},   {9, -1, 0}, {10, 10, 48}, {22, -1, 0}, {27, 27, 2}, {28, -1, 0},
    };
    for (const Case& c : cases) {
        const State v = factory.defaultState(c.tag);
        EXPECT_EQ(v.type, c.type) << c.tag;
        EXPECT_EQ(v.size, c.size) << c.tag;
    }
    const State two = factory.defaultValue(1);
    EXPECT_STREQ(reinterpret_cast<const char*>(two.data + TwoStateLayout::Label0), "No");
    EXPECT_STREQ(reinterpret_cast<const char*>(two.data + TwoStateLayout::Label1), "Yes");
    const State trigger = factory.defaultValue(3);
    EXPECT_STREQ(reinterpret_cast<const char*>(trigger.data + TwoStateLayout::Label0), "Off");
    EXPECT_STREQ(reinterpret_cast<const char*>(trigger.data + TwoStateLayout::Label1), "On");
    const State integer = factory.defaultValue(10);
    EXPECT_EQ(integer.readOr<int32_t>(IntegerLayout::Minimum, 0), -16777216);
    EXPECT_EQ(integer.readOr<int32_t>(IntegerLayout::Maximum, 0), 16777216);
    EXPECT_STREQ(reinterpret_cast<const char*>(factory.defaultValue(0).data + NormalizedFloatLayout::Format),
                 "%.0f");
    EXPECT_EQ(factory.defaultValue(27).data[1], 1);
}

TEST(TranslatorFactory, PrepareRestoreClearsTransientFieldsOnly)
{
    TesselTranslatorFactory factory;
    auto dirty = [](State v) {
        State c = State::copy(v);
        std::memset(c.data, 0x5a, 8);
        c.data[ControllerHeader::PickedUp] = 0;
        c.data[ControllerHeader::ShowSoft] = 1;
        return c;
    };

    State two = dirty(StateValue::makeTwoStateValueOn("Off", "On"));
    const int32_t transitions = 7;
    std::memcpy(two.data + TwoStateLayout::TrueCount, &transitions, 4);
    factory.prepareRestore(two);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(two.data[i], 0) << i;
    EXPECT_EQ(two.data[ControllerHeader::PickedUp], 1);
    EXPECT_EQ(two.data[ControllerHeader::ShowSoft], 0);
    EXPECT_EQ(two.readOr<int32_t>(TwoStateLayout::TrueCount, -1), 0);
    EXPECT_EQ(two.data[TwoStateLayout::Value], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(two.data + TwoStateLayout::Label1), "On");

    State nf = dirty(StateValue::makeNormalizedFloat("%f", 0, 0, 0.5f, 0, 0, 1, 0));
    factory.prepareRestore(nf);
    EXPECT_EQ(nf.data[0], 0);
    EXPECT_EQ(nf.data[ControllerHeader::PickedUp], 1);
    EXPECT_EQ(nf.data[ControllerHeader::ShowSoft], 0);

    State list = dirty(StateValue::makeStringList(0, 0, QStringList{QStringLiteral("a")}, 0, false));
    factory.prepareRestore(list);
    EXPECT_EQ(list.data[7], 0);
    EXPECT_EQ(list.data[ControllerHeader::ShowSoft], 1); // string lists keep bytes 10 and 11

    State integer = dirty(StateValue::makeInteger(0, 5));
    factory.prepareRestore(integer);
    EXPECT_EQ(integer.data[0], 0x5a); // not a restored kind

    State shortTwoState = bytes(StateTag::TwoState, QByteArray(16, '\x5a'));
    factory.prepareRestore(shortTwoState); // too short to hold the fields: untouched, no overrun
    EXPECT_EQ(shortTwoState.data[0], 0x5a);
}

TEST(Translator, ValueCell)
{
    auto translator = vey::makeRefcounted<PlainTranslator>(vey::WeakRef<Property>());
    EXPECT_EQ(translator->snapshot().type, State::NoValue);
    EXPECT_EQ(translator->cachedType(), State::NoValue);

    const State value = StateValue::makeString("x");
    translator->setState(value);
    EXPECT_EQ(value.shareCount(), 2);
    translator->storeValue(value); // the same buffer again: no count changes
    EXPECT_EQ(value.shareCount(), 2);
    const State snap = translator->snapshot();
    EXPECT_TRUE(snap.sharesBufferWith(value));
    EXPECT_EQ(value.shareCount(), 3);
    translator->storeValue(StateValue::makeEmptyString());
    EXPECT_EQ(value.shareCount(), 2);
    EXPECT_EQ(translator->valueType(), StateTag::String);
}

// Each record carries its own tag and size in its first bytes; a reader must never see the
// tag or size of one value with the buffer of another.
TEST(Translator, ConcurrentStoreAndSnapshotNeverMixRecords)
{
    auto translator = vey::makeRefcounted<PlainTranslator>(vey::WeakRef<Property>());
    auto record = [](int32_t type, int32_t size) {
        uint8_t* p = nullptr;
        State v = StateValue::allocate(type, size, &p);
        std::memset(p, 0, size_t(size));
        std::memcpy(p, &type, 4);
        std::memcpy(p + 4, &size, 4);
        return v;
    };
    const State values[] = {record(15, 8), record(8, 64), record(17, 24), record(16, 4096)};
    translator->storeValue(values[0]);

    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 200000; ++i)
                translator->storeValue(values[(i + w) % 4]);
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                const State s = translator->snapshot();
                int32_t type = 0, size = 0;
                if (!s.read(0, type) || !s.read(4, size) || type != s.type || size != s.size)
                    mixed.fetch_add(1);
            }
        });
    }
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(mixed.load(), 0);
    for (const State& v : values)
        EXPECT_LE(v.shareCount(), 2);
}

TEST(Translator, PlainTranslatorIgnoresCommandsAndDescribesItsProperty)
{
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<PlainFactory>());
    auto property = map->findProperty("/Plain");
    property->setState(bytes(StateTag::ByteArray, "abc"));
    vey::refptr<Translator> translator = property->translator();
    ASSERT_TRUE(dynamic_cast<PlainTranslator*>(translator.get()));

    translator->writeValue(bytes(StateTag::ByteArray, "whole value"));
    translator->writeValue(removeCommand(0));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(property->currentValue().data), 3), QByteArray("abc"));
    EXPECT_EQ(property->currentValue().size, 3);
    EXPECT_EQ(translator->toString(), QStringLiteral("State:\n\tType: 15\n\tSize: 3"));
    EXPECT_EQ(translator->valueOf(), translator->toString());

    translator->replaceValue(bytes(StateTag::ByteArray, "de"));
    EXPECT_EQ(property->currentValue().size, 2);
}

TEST(Translator, GoneProperty)
{
    auto map = makeMap();
    vey::refptr<StringTranslator> translator;
    {
        auto property = map->findProperty("/Gone");
        property->setState(StateValue::makeString("kept"));
        translator = translatorCast<StringTranslator>(property);
        ASSERT_TRUE(translator);
        map->removeProperty("/Gone");
    }
    EXPECT_FALSE(translator->stateProperty());
    EXPECT_EQ(translator->toString(), QString());
    translator->setString(QStringLiteral("other")); // nowhere to write
    translator->setEditable(false);
    EXPECT_EQ(translator->string(), QStringLiteral("kept"));
    EXPECT_TRUE(translator->editable());
}

TEST(Translator, FindStateJsonObject)
{
    const QJsonObject document = QJsonDocument::fromJson(R"({
        "A": {"children": {"B": {"children": {"C": {"type": 8, "string": "deep"}}}}},
        "/": {"type": 8, "string": "root"},
        "Top": {"type": 10}
    })")
                                     .object();
    struct Case
    {
        const char* path;
        const char* expectString; // null: the empty object
        int expectType;
    } cases[] = {
        {"/A/B/C/", "deep", 8},     {"A/B/C", "deep", 8},       {"/", "root", 8},         {"/Top", "", 10},
        {"/Missing/B", nullptr, 0}, {"/A/Missing", nullptr, 0}, {"/A/B/C/D", nullptr, 0},
    };
    for (const Case& c : cases) {
        const QJsonObject found = findStateJsonObject(document, QString::fromUtf8(c.path));
        if (!c.expectString) {
            EXPECT_TRUE(found.isEmpty()) << c.path;
            continue;
        }
        EXPECT_EQ(found.value(QStringLiteral("type")).toInt(), c.expectType) << c.path;
        EXPECT_EQ(found.value(QStringLiteral("string")).toString(), QString::fromUtf8(c.expectString))
            << c.path;
    }
    EXPECT_TRUE(findStateJsonObject(QJsonObject(), QStringLiteral("/A")).isEmpty());
}

class ChildListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        property = map->findProperty("/Node/children");
        property->setState(StateValue::makeEmptyChildList());
        translator = toChildListTranslator(property.get());
        ASSERT_TRUE(translator);
        QObject::connect(translator.get(), &ChildListTranslator::numChildrenChanged,
                         [this] { ++numChanged; });
        QObject::connect(translator.get(), &ChildListTranslator::childRemoved,
                         [this](const QString& name) { removed << name; });
        property->addObserver(observer.get());
        observer->clear();
    }

    vey::refptr<TesselStateMap> map = makeMap();
    vey::refptr<Property> property;
    vey::refptr<ChildListTranslator> translator;
    vey::refptr<RecordingObserver> observer = vey::makeRefcounted<RecordingObserver>();
    int numChanged = 0;
    QStringList removed;
};

TEST_F(ChildListTest, AddAndRemove)
{
    translator->addChild(QStringLiteral("Deck1"));
    EXPECT_EQ(translator->childCount(), 1);
    EXPECT_EQ(translator->childAt(0), QStringLiteral("Deck1"));
    EXPECT_EQ(translator->kindAt(0), QString());
    EXPECT_TRUE(translator->childAt(1).isNull());
    EXPECT_EQ(property->currentValue().size, 4 + 4 + 6 + 4);

    translator->addChild(QString::fromUtf8("Größe"), QStringLiteral("Property"));
    EXPECT_EQ(translator->children(), (QStringList{QStringLiteral("Deck1"), QString::fromUtf8("Größe")}));
    EXPECT_EQ(translator->kindAt(1), QStringLiteral("Property"));
    EXPECT_EQ(stringListFromCallback(translator.get()), translator->entries());
    EXPECT_EQ(translator->property("numChildren").toInt(), 2);

    translator->removeChild(QStringLiteral("Deck1"));
    translator->removeChild(QString::fromUtf8("Größe"));
    EXPECT_EQ(translator->childCount(), 0);
    EXPECT_EQ(property->currentValue().size, 4);
    EXPECT_EQ(removed, (QStringList{QStringLiteral("Deck1"), QString::fromUtf8("Größe")}));
    // Each write notifies through the property (numChildrenChanged from notifyStateChanged)
    // and again from the operation itself.
    EXPECT_EQ(numChanged, 8);
    EXPECT_EQ(observer->kinds(), QStringLiteral("ssss"));
}

TEST_F(ChildListTest, RemovingAnAbsentNameWritesNothing)
{
    translator->addChild(QStringLiteral("a"));
    observer->clear();
    numChanged = 0;
    translator->removeChild(QStringLiteral("b"));
    EXPECT_EQ(observer->kinds(), QString());
    EXPECT_EQ(numChanged, 0);
    EXPECT_TRUE(removed.isEmpty());
}

TEST_F(ChildListTest, RemovesEveryEntryOfTheName)
{
    for (const char* name : {"a", "b", "a", "c", "a"})
        translator->addChild(QString::fromLatin1(name));
    translator->removeChild(QStringLiteral("a"));
    EXPECT_EQ(translator->children(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(removed, (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}));
}

TEST_F(ChildListTest, BadCommandsLeaveTheListAndItsTranslator)
{
    translator->addChild(QStringLiteral("keep"));
    const State before = property->currentValue();
    auto addCommand = [](int32_t a, int32_t b, const QByteArray& tail) {
        QByteArray c(reinterpret_cast<const char*>(&a), 4);
        c.append(reinterpret_cast<const char*>(&b), 4);
        c.append(tail);
        return bytes(StateTag::ChildListAdd, c);
    };
    const State commands[] = {
        removeCommand(1),
        removeCommand(-1),
        bytes(StateTag::ChildListRemove, QByteArray(2, '\0')),
        addCommand(100, 0, QByteArray("x\0", 2)),
        addCommand(-4, 0, QByteArray()),
        addCommand(2, 0, QByteArray("xy", 2)), // name without its NUL
        addCommand(2, 3, QByteArray("x\0ab", 4)),
        bytes(StateTag::String, QByteArray("text\0\1", 6)),
        bytes(1046, QByteArray(12, '\0')),
    };
    for (const State& command : commands) {
        translator->writeValue(command);
        EXPECT_EQ(property->translator(), translator) << command.type;
        const State now = property->currentValue();
        ASSERT_EQ(now.size, before.size) << command.type;
        EXPECT_EQ(std::memcmp(now.data, before.data, size_t(now.size)), 0) << command.type;
    }
    EXPECT_EQ(translator->transformValue(StateValue::makeString("x"), removeCommand(0)).type, State::NoValue);
    // An empty current value is the empty list.
    const State grown = translator->transformValue(StateValue::makeEmpty(StateTag::ChildList),
                                                   addCommand(2, 0, QByteArray("z\0", 2)));
    EXPECT_EQ(grown.readOr<int32_t>(0, -1), 1);
    EXPECT_EQ(grown.size, 4 + 4 + 2 + 4);
}

// The bytes of a child list whose entries have no kind.
QByteArray childListBytes(const QStringList& names)
{
    const int32_t count = names.size();
    QByteArray out(reinterpret_cast<const char*>(&count), 4);
    for (const QString& name : names) {
        const QByteArray utf8 = name.toUtf8();
        const int32_t a = utf8.size() + 1;
        const int32_t b = 0;
        out.append(reinterpret_cast<const char*>(&a), 4);
        out.append(utf8.constData(), a);
        out.append(reinterpret_cast<const char*>(&b), 4);
    }
    return out;
}

QByteArray valueBytes(const State& value)
{
    return QByteArray(reinterpret_cast<const char*>(value.data), value.size);
}

// Long lists are edited in place while no one else holds them: what a reader holds never
// changes under it, and the list's bytes are those of the list built anew.
TEST_F(ChildListTest, LongListsChangeInPlaceOnlyWhileUnshared)
{
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        names << QStringLiteral("Job%1").arg(i);
        translator->addChild(names.last());
    }
    const void* buffer = property->currentValue().owner();
    translator->addChild(QStringLiteral("Job100"));
    names << QStringLiteral("Job100");
    EXPECT_EQ(property->currentValue().owner(), buffer);

    {
        const State held = property->currentValue();
        const QByteArray heldBytes = valueBytes(held);
        observer->clear();
        removed.clear();
        // Front, back, middle, and a name that is not there.
        for (const QString& name : {QStringLiteral("Job0"), QStringLiteral("Job100"), QStringLiteral("Job50"),
                                    QStringLiteral("Job7x")}) {
            translator->removeChild(name);
            names.removeAll(name);
        }
        EXPECT_EQ(valueBytes(held), heldBytes);
        EXPECT_EQ(valueBytes(property->currentValue()), childListBytes(names));
        EXPECT_EQ(removed,
                  (QStringList{QStringLiteral("Job0"), QStringLiteral("Job100"), QStringLiteral("Job50")}));
        EXPECT_EQ(observer->kinds(), QStringLiteral("sss"));
    }

    buffer = property->currentValue().owner();
    for (const QString& name : {QStringLiteral("Job1"), QStringLiteral("Job99"), QStringLiteral("Job30")}) {
        translator->removeChild(name);
        names.removeAll(name);
    }
    translator->addChild(QStringLiteral("Job1"));
    names << QStringLiteral("Job1");
    EXPECT_EQ(valueBytes(property->currentValue()), childListBytes(names));
    EXPECT_EQ(property->currentValue().owner(), buffer);
    EXPECT_EQ(translator->children(), names);
    EXPECT_TRUE(translator->hasChild(QStringLiteral("Job1")));
    EXPECT_FALSE(translator->hasChild(QStringLiteral("Job30")));

    // A list stored from outside is read as it is, not as the one edited before.
    property->setState(StateValue::makeChildList({QStringLiteral("Other")}));
    EXPECT_TRUE(translator->hasChild(QStringLiteral("Other")));
    EXPECT_FALSE(translator->hasChild(QStringLiteral("Job1")));
    const int32_t tooMany = 5;
    property->setState(bytes(StateTag::ChildList, QByteArray(reinterpret_cast<const char*>(&tooMany), 4)));
    EXPECT_EQ(translator->childCount(), -1);
    EXPECT_FALSE(translator->hasChild(QStringLiteral("Other")));
}

// Readers on another thread see whole lists that do not change while they hold them, while
// the list is edited (in place whenever no reader holds it).
TEST_F(ChildListTest, ReadersNeverSeeAListChangeUnderThem)
{
    for (int i = 0; i < 100; ++i)
        translator->addChild(QStringLiteral("Job%1").arg(i));
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const State s = property->currentValue();
            const QByteArray before = valueBytes(s);
            const int32_t count = s.readOr<int32_t>(0, -1);
            if (!StateValue::isWellFormed(s) || count < 99 || count > 101)
                faults.fetch_add(1);
            if (valueBytes(s) != before)
                faults.fetch_add(1);
        }
    });
    for (int i = 100; i < 5100; ++i) {
        translator->addChild(QStringLiteral("Job%1").arg(i));
        translator->removeChild(QStringLiteral("Job%1").arg(i - 100));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(translator->childCount(), 100);
    EXPECT_EQ(translator->childAt(0), QStringLiteral("Job5000"));
}

TEST(StringTranslator, SettersWriteOnlyWhatChanges)
{
    auto map = makeMap();
    auto property = map->findProperty("/Client/Name");
    property->setState(StateValue::makeEmptyString());
    auto translator = translatorCast<StringTranslator>(property);
    ASSERT_TRUE(translator);
    auto observer = vey::makeRefcounted<RecordingObserver>();
    property->addObserver(observer.get());
    observer->clear();
    int stringChanged = 0;
    QObject::connect(translator.get(), &StringTranslator::stringChanged, [&] { ++stringChanged; });

    EXPECT_EQ(translator->string(), QString());
    EXPECT_TRUE(translator->editable());
    translator->setString(QString());
    EXPECT_EQ(observer->events().size(), 0u);

    translator->setEditable(false);
    EXPECT_EQ(property->currentValue().data[property->currentValue().size - 1], 0);
    translator->setEditable(false); // written again
    EXPECT_EQ(observer->events().size(), 2u);

    translator->setString(QStringLiteral("Größe"));
    EXPECT_EQ(translator->string(), QStringLiteral("Größe"));
    EXPECT_FALSE(translator->editable());
    EXPECT_EQ(property->currentValue().size, int(QByteArray("Größe").size()) + 2);
    translator->setString(QStringLiteral("Größe"));
    translator->setStringValueUtf8("Größe");
    EXPECT_EQ(observer->events().size(), 3u);
    EXPECT_EQ(stringChanged, 3);

    translator->setStringValueUtf8(nullptr);
    EXPECT_EQ(translator->string(), QString());
    EXPECT_EQ(translator->property("string").toString(), QString());
    EXPECT_EQ(translator->valueKind(), QStringLiteral("DiscreteValue"));
    EXPECT_EQ(translator->translatedString(), QStringLiteral("StateTranslator"));
}

TEST(StringTranslator, AMarkedValueIsStoredAgainWhenUnchanged)
{
    auto map = makeMap();
    auto property = map->findProperty("/Marked");
    property->setState(StateValue::makeStringValueFlagged("same"));
    auto translator = translatorCast<StringTranslator>(property);
    auto observer = vey::makeRefcounted<RecordingObserver>();
    property->addObserver(observer.get());
    observer->clear();

    translator->setString(QStringLiteral("same"));
    EXPECT_EQ(observer->events().size(), 1u);
    translator->setString(QStringLiteral("other"));
    const State value = property->currentValue();
    EXPECT_EQ(value.data[value.size - 2], 1); // the mark is carried over
    EXPECT_EQ(value.data[value.size - 1], 1);
}

TEST(StringTranslator, WrongTagReadsNeutralAndWritesNothing)
{
    auto translator = vey::makeRefcounted<StringTranslator>(vey::WeakRef<Property>());
    translator->storeValue(StateValue::makeInteger(0, 3));
    EXPECT_EQ(translator->string(), QString());
    EXPECT_FALSE(translator->editable());
    translator->setString(QStringLiteral("x"));
    translator->setEditable(true);
    EXPECT_EQ(translator->cachedType(), StateTag::Integer);
}

TEST(StringTranslator, PathChecksAndJson)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile file(dir.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    auto map = makeMap();
    auto property = map->findProperty("/Client/Locations/Probe");
    property->setState(StateValue::makeEmptyString());
    auto translator = translatorCast<StringTranslator>(property);
    struct Case
    {
        QString text;
        bool path;
        bool file;
    } cases[] = {
        // The file check is a plain existence check: directories pass it too.
        {dir.path(), true, true},
        {dir.path() + QStringLiteral("/"), true, true},
        {dir.path() + QStringLiteral("/sub/../sub"), true, true},
        {dir.filePath(QStringLiteral("file.txt")), false, true},
        {dir.filePath(QStringLiteral("missing")), false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        translator->setString(c.text);
        EXPECT_EQ(translator->isExistingPath(), c.path) << c.text.toStdString();
        EXPECT_EQ(translator->isExistingFile(), c.file) << c.text.toStdString();
    }

    QJsonObject json;
    translator->toJson(json, StateValue::makeString("given"));
    EXPECT_EQ(json.value(QStringLiteral("string")).toString(), QStringLiteral("given"));
    translator->fromJson(QJsonObject{{QStringLiteral("string"), QStringLiteral("restored")}});
    EXPECT_EQ(translator->string(), QStringLiteral("restored"));
}

} // namespace
