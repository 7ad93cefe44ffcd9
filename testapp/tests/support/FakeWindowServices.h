/*
 * Takes the place of a native window without opening one. Requests are logged in the order they
 * arrive, as text in calls or as rectangles in repaints, and questions are answered from public
 * fields. SetWindowRect changes the same rectangle from which the size and the coordinate
 * conversions are answered.
 */
#pragma once

// The native window as the root window sees it: records the repaints,
// closes, focus grabs and cursors asked of it and answers the questions
// from fields the test sets.

#include "QFFramework/Application/IWindowOSServices.h"

#include <string>
#include <vector>

namespace qm25ta {

class FakeWindowServices : public QF::IWindowOSServices
{
public:
    int SetTitle(const QF::String&) override { return 0; }
    int InvalidateClientArea() override
    {
        calls.push_back("RepaintAll");
        return 0;
    }
    int InvalidateRect(const QF::RectT<int>& rect) override
    {
        repaints.push_back(rect);
        return 0;
    }
    int GetClientRect(QF::RectT<int>& out) override
    {
        // The client area begins at its own origin, so just the size is used; the position matters
        // to the conversions below.
        out = {0, 0, client.width, client.height};
        return 0;
    }
    // With client at {100, 50}, the screen point (130, 70) becomes (30, 20), and ClientToScreen
    // turns it back.
    QF::PointT<int> ScreenToClient(QF::PointT<int> p) override { return {p.x - client.x, p.y - client.y}; }
    QF::PointT<int> ClientToScreen(QF::PointT<int> p) override { return {p.x + client.x, p.y + client.y}; }
    int SetWindowRect(const QF::RectT<int>& rect) override
    {
        client = rect;
        return 0;
    }
    int Show(int) override { return 0; }
    int RepaintWindow() override
    {
        calls.push_back("RepaintWindow");
        return 0;
    }
    int BringToFront() override { return 0; }
    int ToFront(bool) override { return 0; }
    int Destroy(int result) override
    {
        calls.push_back("CloseWindow " + std::to_string(result));
        return 0;
    }
    int RunModal() override { return 0; }
    bool IsModal() override { return modal; }
    bool IsActiveWindow() override { return active; }
    bool HasKeyboardFocus() override { return keyboardFocus; }
    int GrabKeyboardFocus() override
    {
        calls.push_back("GrabKeyboardFocus");
        return 0;
    }
    const void* SetCursor(const void* cursor) override
    {
        calls.push_back("SetCursor");
        // Returns the cursor set before, null at first, so a caller can restore it.
        const void* previous = mCursor;
        mCursor = cursor;
        return previous;
    }
    QF::PointT<int> GetMousePosition() override { return pointer; }
    int GetMouseButtons() override { return buttons; }
    void* GetNativeHandle() override { return nullptr; }
    void SetTextInputActive(bool, int) override {}

    QF::RectT<int> client{0, 0, 1024, 768}; // x, y: the client origin on the screen
    bool active = true, modal = false, keyboardFocus = true;
    QF::PointT<int> pointer;
    int buttons = 0;
    // Rectangle repaints are not entered here, so their order against these calls is not recorded.
    std::vector<std::string> calls;
    std::vector<QF::RectT<int>> repaints;

private:
    const void* mCursor = nullptr;
};

} // namespace qm25ta
