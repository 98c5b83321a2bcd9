#ifndef graphics_test_fixture_h__
#define graphics_test_fixture_h__

// Starts the runtime around each test and the graphics platform once, with
// a drawing context as the programs make it.

#include <gtest/gtest.h>

#include "gfxContext.h"
#include "gfxPlatform.h"
#include "gfxTestSetup.h"
#include "nsOrvex.h"

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NS_SUCCEEDED(NS_InitORVEX2(nullptr, nullptr, nullptr)));
    ASSERT_GE(gfxPlatform::Init(), 0);
    context = MakeContext();
    ASSERT_NE(context, nullptr);
    params = MakeRunParameters(context);
  }
  void TearDown() override {
    if (context) context->Release();
    NS_ShutdownORVEX(nullptr);
  }

  gfxContext* context = nullptr;
  gfxTextRunFactory::Parameters params{};
};

#endif  // graphics_test_fixture_h__
