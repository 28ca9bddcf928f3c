// Which backend a program gets from its environment.
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/backend/select/BackendSelection.h"

#include <gtest/gtest.h>

#include <cstdlib>

using korvelin::backend::BackendKind;
using korvelin::backend::ChooseBackend;

TEST(BackendSelection, SettingFirstThenTheDisplay)
{
    // A null stands for an unset variable. "headless" with ":0" shows the setting winning over the
    // display, and "x11" without a display shows that choosing does not depend on one being there.
    struct Case {
        const char* setting;
        const char* display;
        BackendKind expected;
    } cases[] = {
        {nullptr, ":0", BackendKind::X11},        {nullptr, nullptr, BackendKind::Headless},
        {"", "", BackendKind::Headless},          {"headless", ":0", BackendKind::Headless},
        {"x11", nullptr, BackendKind::X11},
    };
    for (const Case& c : cases) {
        std::optional<BackendKind> kind = ChooseBackend(c.setting, c.display);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(c.expected, *kind) << (c.setting ? c.setting : "(unset)") << " / " << (c.display ? c.display : "(unset)");
    }
    std::string error;
    // An unknown name is not passed over in favour of the display, although ":0" alone would give
    // X11.
    EXPECT_FALSE(ChooseBackend("wayland", ":0", &error).has_value());
    EXPECT_NE(std::string::npos, error.find("wayland"));
}

TEST(BackendSelection, InstallsTheChosenBackendOrSaysWhyNot)
{
    const char* oldDisplay = std::getenv("DISPLAY");
    std::string savedDisplay = oldDisplay ? oldDisplay : "";
    std::string error;

    setenv("KORVELIN_BACKEND", "headless", 1);
    ASSERT_TRUE(korvelin::backend::InstallBackend(&error));
    EXPECT_NE(nullptr, dynamic_cast<korvelin::headless::HeadlessBackend*>(korvelin::user::GetBackend().get()));

    // A display that cannot be opened is an error, and the backend stays as it was.
    auto before = korvelin::user::GetBackend();
    // Without the setting the display decides, so this attempt goes to X11 and fails on opening
    // it.
    unsetenv("KORVELIN_BACKEND");
    setenv("DISPLAY", ":4999", 1);
    EXPECT_FALSE(korvelin::backend::InstallBackend(&error));
    EXPECT_NE(std::string::npos, error.find(":4999"));
    // The pointers are compared, so a fresh headless backend put in its place would fail too.
    EXPECT_EQ(before, korvelin::user::GetBackend());

    setenv("KORVELIN_BACKEND", "nothing", 1);
    EXPECT_FALSE(korvelin::backend::InstallBackend(&error));
    // DISPLAY is still ":4999" here; the message has to name the setting instead.
    EXPECT_NE(std::string::npos, error.find("nothing"));

    unsetenv("KORVELIN_BACKEND");
    if (oldDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
    // Takes out the headless backend installed above, so that later tests do not inherit it.
    korvelin::user::SetBackend(nullptr);
}
