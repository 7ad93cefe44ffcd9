#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Storage/ArrayBuffer.h"
#include "QFFramework/Utilities/Storage/Buffer.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF;

TEST(Buffer, ReallocatesOnlyAtItsThresholds)
{
    LStringBuffer text(200, 0, 1); // G 1, S 128
    EXPECT_EQ(text.GetAllocatedSize(), 200u);
    text.Resize(100);
    EXPECT_EQ(text.GetAllocatedSize(), 200u) << "100 free bytes stay within the slack";
    text.Resize(50);
    EXPECT_EQ(text.GetAllocatedSize(), 50u);

    BufferT<4, 0, 8, void**> table; // pointer table: G 4, slack G - 1
    table.Resize(5);
    EXPECT_EQ(table.GetAllocatedSize(), 8u);
    table.Resize(7);
    EXPECT_EQ(table.GetAllocatedSize(), 8u);
    table.Resize(3);
    EXPECT_EQ(table.GetAllocatedSize(), 4u);
    table.Resize(0);
    EXPECT_EQ(table.GetAllocatedSize(), 0u) << "4 spare bytes are beyond the slack";

    // Emptied within the slack, the block stays: a pool's free list that
    // runs empty and fills again makes no heap call.
    text.Resize(0);
    EXPECT_EQ(text.GetSize(), 0u);
    EXPECT_EQ(text.GetAllocatedSize(), 50u);
    text.Resize(40);
    EXPECT_EQ(text.GetAllocatedSize(), 50u);
}

TEST(Buffer, AlignedBlockKeepsContentsWhenItMoves)
{
    LSampleBuffer samples(4 * sizeof(float), 0, 1);
    float* data = static_cast<float*>(samples.GetData());
    for (int i = 0; i < 4; ++i)
        data[i] = float(i) + 0.5f;
    for (uint32_t size : {64u * 1024u, 8u * 1024u * 1024u, 16u, 4096u}) {
        samples.Resize(size);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(samples.GetData()) % 16, 0u);
        data = static_cast<float*>(samples.GetData());
        EXPECT_EQ(data[3], 3.5f) << size;
    }
}

TEST(Buffer, FillRangesAndResizedCopies)
{
    qm25ta::AssertionRecorder assertions;
    LByteBuffer ten(10, 0, 1);
    EXPECT_EQ(ten.Fill(0xAA, 11, -1), QF_E_INVALIDARG);
    EXPECT_EQ(ten.Fill(0xAA, 8, 3), QF_E_INVALIDARG);
    EXPECT_EQ(static_cast<char*>(ten.GetData())[9], 0);
    EXPECT_EQ(ten.At<uint16_t>(9), nullptr);
    EXPECT_TRUE(assertions.Has("Buffer.h", 43));

    LByteBuffer seven(7, 0, 1);
    EXPECT_EQ(seven.Fill16(0x0102, 0, -1), QF_S_OK);
    EXPECT_TRUE(assertions.Has("Buffer.cpp", 127));
    EXPECT_EQ(static_cast<unsigned char*>(seven.GetData())[5], 0x01);
    EXPECT_EQ(static_cast<unsigned char*>(seven.GetData())[6], 0x00) << "the odd last byte is left alone";

    for (int i = 0; i < 10; ++i)
        static_cast<char*>(ten.GetData())[i] = char(i);
    RCPtr<LIBuffer> tail = ten.CreateResizedCopy(4, 10);
    RCPtr<LIBuffer> middle = ten.CreateResizedCopy(4, 2);
    EXPECT_EQ(std::vector<char>(static_cast<char*>(tail->GetData()), static_cast<char*>(tail->GetData()) + 4),
              std::vector<char>(4, 0));
    EXPECT_EQ(
        std::vector<char>(static_cast<char*>(middle->GetData()), static_cast<char*>(middle->GetData()) + 4),
        (std::vector<char>{2, 3, 4, 5}));
}

struct Counted : LRefCountedObject
{
    Counted(int id, std::vector<int>* log) : id(id), log(log) {}
    ~Counted() override { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

TEST(Arrays, InsertionResultsDifferByStorage)
{
    qm25ta::AssertionRecorder assertions;
    ArrayBuffer<int32_t, 1, 0> values;
    EXPECT_EQ(values.InsertAt(0, 5), 1) << "buffer arrays answer the new count";
    EXPECT_EQ(values.Add(6), 2);
    int32_t out = -1;
    EXPECT_EQ(values.RemoveAt(2, out), QF_E_INVALIDARG);
    EXPECT_EQ(out, -1);

    Array<int> vector;
    EXPECT_EQ(vector.InsertAt(0, 5), 0) << "vector arrays answer the index";
    EXPECT_EQ(vector.InsertAt(2, 1), QF_E_INVALIDARG);
    EXPECT_EQ(vector.RemoveRange(0, 2), QF_E_INVALIDARG);
    EXPECT_EQ(vector.RemoveRange(0, 0), 1);
    EXPECT_THROW(vector.GetAt(1), std::out_of_range);
    EXPECT_GE(vector.GetChangeCount(), 1);
    EXPECT_EQ(vector.GetHighWaterCount(), 1);

    std::vector<int> log;
    RCPtrArray<Counted> pointers;
    EXPECT_EQ(pointers.InsertAt(0, RCPtr<Counted>(new Counted(1, &log))), 0);
    RCPtr<Counted> removed;
    EXPECT_THROW(pointers.RemoveAt(pointers.GetCount(), removed), std::out_of_range);
    pointers.RemoveAll();
}

TEST(Arrays, PointerArraysOwnOneReferencePerSlot)
{
    std::vector<int> log;
    RCPtrArray<Counted> pointers;
    RCPtr<Counted> kept(new Counted(9, &log));
    for (int id = 1; id <= 3; ++id)
        pointers.Add(RCPtr<Counted>(new Counted(id, &log)));
    pointers.Add(kept);
    EXPECT_EQ(kept->GetRefCount(), 2);
    EXPECT_EQ(pointers.InsertCount(pointers.GetCount(), 3), 7);
    EXPECT_TRUE(pointers.GetData()[6].IsNull());

    RCPtr<Counted> out(new Counted(8, &log));
    EXPECT_EQ(pointers.RemoveAt(0, out), 6);
    EXPECT_EQ(log, std::vector<int>{8}) << "the out pointer releases what it held";
    EXPECT_EQ(out->id, 1);
    EXPECT_EQ(out->GetRefCount(), 1);
    EXPECT_EQ(pointers.Swap(0, 2), QF_S_OK);
    EXPECT_EQ(pointers.GetData()[0]->id, 9);

    pointers.SetCount(0);
    EXPECT_EQ(log, (std::vector<int>{8, 3, 2})) << "index order from the front";
    EXPECT_EQ(kept->GetRefCount(), 1);

    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(pointers.RemoveLast(out), QF_E_FAIL);
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(assertions.Has("RCPtrArray.h", 124));
}

TEST(Arrays, SmallByteSequencesLiveInline)
{
    ArrayBufferM<signed char, 3, 1, 0> bytes;
    for (signed char b : {1, 2, 3})
        bytes.Add(b);
    EXPECT_FALSE(bytes.IsOnHeap());
    bytes.Add(4);
    EXPECT_TRUE(bytes.IsOnHeap());
    EXPECT_EQ(bytes.GetData()[3], 4);
    EXPECT_EQ(bytes.RemoveRange(1, 2), 2);
    EXPECT_FALSE(bytes.IsOnHeap());
    EXPECT_EQ(bytes.GetData()[0], 1);
    EXPECT_EQ(bytes.GetData()[1], 4);

    ArrayBuffer<signed char, 1, 0> grown;
    grown.SetCount(2);
    grown.GetData()[0] = 7;
    grown.GetData()[1] = 7;
    grown.SetCount(1);
    grown.SetCount(5);
    EXPECT_EQ(grown.GetData()[1], 0);
    EXPECT_EQ(grown.GetData()[4], 0);
}

TEST(Arrays, PositionsAndIterators)
{
    Array<int> empty;
    EXPECT_EQ(empty.GetFirst(), nullptr);
    EXPECT_EQ(empty.GetEnd(), nullptr);
    EXPECT_EQ(empty.GetBeforeFirst(), nullptr);
    Array<int> other;
    EXPECT_EQ(empty.Assign(other), 0);

    Array<int> three;
    for (int v : {10, 20, 30})
        three.Add(v);
    EXPECT_EQ(three.Swap(2, 2), QF_S_OK);
    Iterator<int> it = three.GetIterator();
    EXPECT_EQ(*it.Next(), 10);
    EXPECT_EQ(*it.Next(), 20);
    EXPECT_EQ(*it.Next(), 30);
    EXPECT_EQ(it.Next(), three.GetEnd());
    EXPECT_EQ(it.Next(), three.GetEnd());
    Iterator<int> back = three.GetReverseIterator();
    EXPECT_EQ(*back.Next(), 30);

    ArrayBuffer<int32_t, 1, 0> copy;
    EXPECT_EQ(copy.Append(three), 3);
    EXPECT_TRUE(copy.Equals(three));
}

} // namespace
