// Writing and reading back a 10 000-property state subtree, next to plain JSON baselines of the
// same size measured in the same run.

#include "benchmarks/common/BenchSupport.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNodes = 100;
constexpr int kPropertiesPerNode = 100; // 10 000 properties in all
const QString kVersion = QStringLiteral("1.0.0");

// Every call returns a fresh map with its own translator factory, so properties made in one
// benchmark or iteration are not met again in the next. The application is ensured first, before
// any object of the state tree exists.
vey::refptr<StateMap> newMap()
{
    bench::ensureApplication("bench_core");
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

std::string propertyName(int i)
{
    return "Property" + std::to_string(i);
}

// /Bench with kNodes child nodes of kPropertiesPerNode kept string properties each.
struct Tree
{
    // Members are built in the order they are declared: root, then bench with root as its parent,
    // then the nodes under bench. The nodes keep the tree tied to the addresses of root and bench,
    // so a Tree stays where it was built and is neither copied nor moved.
    explicit Tree(const vey::refptr<StateMap>& map, const char* value = "default value")
        : root(nullptr, "", map), bench(&root, "Bench", map)
    {
        nodes.reserve(kNodes);
        for (int n = 0; n < kNodes; ++n) {
            nodes.push_back(std::make_unique<StateNode>(&bench, "Node" + std::to_string(n), map));
            for (int p = 0; p < kPropertiesPerNode; ++p)
                nodes.back()->createProperty(propertyName(p), StateValue::makeString(value), StateNode::Keep);
        }
    }
    ~Tree()
    {
        // The nodes go first, newest to oldest, while bench and root are still alive. The members
        // then follow in reverse order of declaration: the emptied vector, bench, and root last.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            it->reset();
    }

    StateNode root;
    StateNode bench;
    std::vector<std::unique_ptr<StateNode>> nodes;
};

// The same shape as a state file, built without the state tree.
QJsonObject plainDocument()
{
    QJsonObject children;
    // QJsonObject sorts its keys, so "Property10" would come before "Property2". The separate
    // array keeps the order of creation, for the nodes here and for the properties in nodeOrder.
    QJsonArray order;
    for (int n = 0; n < kNodes; ++n) {
        QJsonObject node;
        QJsonObject properties;
        QJsonArray nodeOrder;
        for (int p = 0; p < kPropertiesPerNode; ++p) {
            const QString name = QString::fromStdString(propertyName(p));
            nodeOrder.append(name);
            properties.insert(name, QJsonObject{{"type", 8}, {"string", "default value"}});
        }
        node.insert("type", "Node");
        node.insert("childorder", nodeOrder);
        node.insert("children", properties);
        const QString nodeName = QStringLiteral("Node%1").arg(n);
        order.append(nodeName);
        children.insert(nodeName, node);
    }
    QJsonObject bench{{"childorder", order}, {"children", children}};
    return QJsonObject{{"info", QJsonObject{{"version", kVersion}}}, {"data", QJsonObject{{"Bench", bench}}}};
}

// One folder serves all benchmarks of the run. As a function-local static it is made on first use
// and removed with its contents at normal program exit.
QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Two state files whose values differ, so that every restore changes every property.
QString stateFile(int which)
{
    static QString files[2];
    // Each file is written on the first request for its index and reused afterwards. The index
    // must be 0 or 1. The map and the tree used for writing are local, so callers get only the
    // path and restore into a map of their own.
    if (files[which].isEmpty()) {
        vey::refptr<StateMap> map = newMap();
        Tree tree(map, which ? "stored value B" : "stored value A");
        files[which] = tempDir().filePath(QStringLiteral("state%1.json").arg(which));
        StateSerializer(map).writeToFile(files[which], {"/Bench/"}, kVersion);
    }
    return files[which];
}

} // namespace

static void BM_Baseline_PlainJsonToJson10k(benchmark::State& state)
{
    // The document is built once, ahead of the loop, so only the conversion to indented text is
    // timed.
    const QJsonObject document = plainDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(document).toJson(QJsonDocument::Indented));
}
BENCHMARK(BM_Baseline_PlainJsonToJson10k)->Unit(benchmark::kMillisecond);

static void BM_StateSerializer_WriteToFile10k(benchmark::State& state)
{
    vey::refptr<StateMap> map = newMap();
    Tree tree(map);
    const QString file = tempDir().filePath(QStringLiteral("written.json"));
    // Map, tree and serializer are set up once. Each iteration writes all 10 000 properties to the
    // same path, so file access is part of the time.
    StateSerializer serializer(map);
    for (auto _ : state) {
        if (!serializer.writeToFile(file, {"/Bench/"}, kVersion))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_StateSerializer_WriteToFile10k)->Unit(benchmark::kMillisecond);

static void BM_Baseline_PlainJsonFromJson10k(benchmark::State& state)
{
    QFile file(stateFile(0));
    file.open(QIODevice::ReadOnly);
    // The bytes are read into memory before timing, which leaves only parsing in the loop.
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes).object());
}
BENCHMARK(BM_Baseline_PlainJsonFromJson10k)->Unit(benchmark::kMillisecond);

// A stored subtree applied at once to existing properties (pads, profiles).
static void BM_StateDeSerializer_RestoreSubtree10k(benchmark::State& state)
{
    vey::refptr<StateMap> map = newMap();
    Tree tree(map);
    // Both files are requested here because making one builds and writes a whole tree, which must
    // not fall into the timed loop.
    const QString files[2] = {stateFile(0), stateFile(1)};
    int which = 0;
    for (auto _ : state) {
        StateDeSerializer deserializer(map, kVersion);
        // Reading and parsing the file is timed along with applying it, since readJsonObjectFile
        // runs in every iteration.
        if (!deserializer.restoreSubtree(readJsonObjectFile(files[which]), "/Bench", "/Bench/"))
            state.SkipWithError("restore failed");
        // Alternates 0, 1, 0, 1. The tree starts with "default value", so even the first restore,
        // from file 0, brings values that differ from the present ones.
        which ^= 1;
    }
}
BENCHMARK(BM_StateDeSerializer_RestoreSubtree10k)->Unit(benchmark::kMillisecond);

// Start-up: the tree is built while the state file is pending.
static void BM_Baseline_BuildTree10k(benchmark::State& state)
{
    // Map and tree are also destroyed within the iteration, the tree first. The pending-load
    // benchmark does the same, so the difference between the two is the cost of the state file.
    for (auto _ : state) {
        vey::refptr<StateMap> map = newMap();
        Tree tree(map);
    }
}
BENCHMARK(BM_Baseline_BuildTree10k)->Unit(benchmark::kMillisecond);

static void BM_StateDeSerializer_PendingLoad10k(benchmark::State& state)
{
    const QString file = stateFile(0);
    for (auto _ : state) {
        vey::refptr<StateMap> map = newMap();
        // The order matters: the load is started on an empty map, the tree is then built with the
        // stored values pending, and the restore is ended only when all nodes and properties
        // exist.
        map->loadStateFile("/Bench/", file, kVersion);
        Tree tree(map);
        map->endRestore();
    }
}
BENCHMARK(BM_StateDeSerializer_PendingLoad10k)->Unit(benchmark::kMillisecond);
