// One window of class "Brannoch" per test, with a window procedure that
// records what it receives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_internal.h"

struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class WindowTest : public ::testing::Test {
protected:
    static std::vector<Received>& Log();
    static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

    void SetUp() override;
    void TearDown() override;

    // Every message fetched with PM_REMOVE until the queue is empty.
    std::vector<MSG> Drain();
    std::vector<UINT> DrainIds();

    HWND hwnd = nullptr;
};
