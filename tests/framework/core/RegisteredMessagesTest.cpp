/*
 * Checks the tables of window messages and clipboard formats that the framework registers by name.
 * Windows gives the same name the same identifier wherever it is registered, so the tests register
 * each name again and compare it with the table. This is what lets separate modules talk to each
 * other without sharing numbers.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/ClipboardFormats.h"
#include "framework/core/RegisteredMessages.h"
#include "win32/user/Clipboard.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"

#include <set>
#include <string>

using namespace fwtest;

// Registered here again, as any other module of the program registers its own copy.
static const UINT wmDrawChildBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
static const UINT wmIsDialogContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);

TEST(RegisteredMessages, EveryNameHasOneIdentifierInEveryModule)
{
    size_t count = 0;
    const AFRegisteredMessage* messages = AFGetFrameworkMessages(count);
    ASSERT_EQ(82u, count);
    std::set<std::string> names;
    std::set<UINT> ids;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(messages[i].name);
        // Registered messages lie between 0xC000 and 0xFFFF; a smaller number would mean that the
        // registration failed.
        EXPECT_GE(messages[i].id, 0xC000u);
        EXPECT_EQ(messages[i].id, ::RegisterWindowMessageA(messages[i].name));
        names.insert(messages[i].name);
        ids.insert(messages[i].id);
    }
    // A set drops duplicates, so equal sizes prove that no name and no identifier occurs twice.
    EXPECT_EQ(count, names.size());
    EXPECT_EQ(count, ids.size());
    // Names are matched letter for letter; a changed spelling would register another message and
    // cut off modules that use this one.
    EXPECT_TRUE(names.count("wmAFDC_LaoutEnabled"));
    EXPECT_TRUE(names.count("brenwickEngine_wmIS_AF_MAINFRAME"));
    EXPECT_NE(0u, wmDrawChildBackground);
    EXPECT_TRUE(ids.count(wmDrawChildBackground));
}

TEST(RegisteredMessages, ClipboardFormatsAreRegisteredByName)
{
    size_t count = 0;
    const AFClipboardFormat* formats = AFGetClipboardFormats(count);
    ASSERT_EQ(5u, count);
    // The position in the table is checked as well as the name.
    EXPECT_STREQ("BRENWICK_CF_GRWSYMBOL", formats[1].name);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_GE(formats[i].id, 0xC000u);
        EXPECT_EQ(formats[i].id, ::RegisterClipboardFormatA(formats[i].name));
    }
}

TEST_F(WindowTest, AWindowThatDoesNotHandleAQuestionAnswersZero)
{
    HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    // A plain STATIC window does not know the message, and default handling returns zero. Zero
    // must therefore mean no for every question asked this way.
    EXPECT_EQ(0, ::SendMessageA(window, wmIsDialogContainer, 0, 0));
    ::DestroyWindow(window);
}
