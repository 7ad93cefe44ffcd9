// How the service client hands its answers on: each reaches the provider's handler once, as
// the object made, and is freed whole after it, whatever the handler does.
#include "streaming/tidal/TidalAPI.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tidal;

namespace {

// An answer with texts and lists of its own, counting its destruction.
struct CountedResponse : TidalResponse
{
    explicit CountedResponse(int& destroyed) : TidalResponse(42), destroyed(destroyed) {}
    ~CountedResponse() override { ++destroyed; }
    int& destroyed;
    std::string text = std::string(200, 'x');
    std::vector<std::string> names{"a", "b", "c"};
};

TEST(TidalDelivery, EachAnswerReachesTheHandlerOnceAndIsFreedWholeAfterIt)
{
    struct Case
    {
        const char* what;
        bool withHandler;
        bool handlerThrows;
    };
    for (const Case c : {Case{"delivered", true, false}, Case{"handler throws", true, true},
                         Case{"no handler", false, false}}) {
        SCOPED_TRACE(c.what);
        int destroyed = 0;
        std::vector<TidalResponse*> seen;
        int destroyedWhileHandled = -1;
        ResponseCallback handler;
        if (c.withHandler) {
            handler = [&](TidalResponse* response) {
                seen.push_back(response);
                destroyedWhileHandled = destroyed;
                if (c.handlerThrows)
                    throw std::runtime_error("handler");
            };
        }
        TidalAPI api(handler, TidalSettings{});
        auto* response = new CountedResponse(destroyed);
        if (!c.withHandler)
            EXPECT_THROW(api.postResponse(response), std::bad_function_call);
        else if (c.handlerThrows)
            EXPECT_THROW(api.postResponse(response), std::runtime_error);
        else
            api.postResponse(response);
        EXPECT_EQ(seen,
                  c.withHandler ? std::vector<TidalResponse*>{response} : std::vector<TidalResponse*>{});
        if (c.withHandler) {
            EXPECT_EQ(destroyedWhileHandled, 0) << "the handler only borrows it";
        }
        EXPECT_EQ(destroyed, 1) << "freed through the base, once, even when nothing handled it";
    }
}

// A null answer is not handed on: the handler reads the type of what it is given.
TEST(TidalDelivery, ANullAnswerIsNotHandedOn)
{
    int calls = 0;
    TidalAPI api([&](TidalResponse*) { ++calls; }, TidalSettings{});
    api.postResponse(nullptr);
    EXPECT_EQ(calls, 0);
}

} // namespace
