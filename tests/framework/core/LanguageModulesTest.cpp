/*
 * Checks how an application offers its languages: numbers are read from module file names, turned
 * into names for a menu, and a menu command stores the choice and asks for a restart. The tests
 * fill in the application's language list and index by hand, so no module has to be loaded. LC_ALL
 * is set where the result depends on the user's language.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/CCmdUIEx.h"
#include "framework/core/InstallPaths.h"
#include "framework/core/LanguageModules.h"
#include "win32/user/Menu.h"
#include "win32/user/MessageQueue.h"

#include <cstdlib>
#include <cstring>

using namespace fwtest;

TEST(LanguageModules, LanguagesFromModuleFileNames)
{
    // The text after the prefix must be a number other than zero, with or without an extension, so
    // PlayerRes, Player0 and Player12x drop out. Numbers are cut to 16 bits: 70000 becomes 70000 -
    // 65536 = 4464.
    std::vector<CString> files = {"Player1031.dll", "Player1033.DLL", "PlayerRes.DLL", "Player0.dll", "Player12x.dll",
                                  "Player70000.dll", "Player2055"};
    EXPECT_EQ((std::vector<WORD>{1031, 1033, static_cast<WORD>(70000), 2055}), LanguagesOfModuleFiles("Player", files));
}

TEST(LanguageModules, LocaleNames)
{
    ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    CString name = "unchanged";
    CString abbreviation;
    CString iso;
    ASSERT_TRUE(GetLocaleLanguageNames(0x0407, name, abbreviation, iso));
    EXPECT_STREQ("German (Germany)", name);
    EXPECT_STREQ("DEU", abbreviation);
    EXPECT_STREQ("de", iso);
    // A failed call must leave the caller's text as it was, so it is set to a known value first.
    name = "unchanged";
    EXPECT_FALSE(GetLocaleLanguageNames(0x7777, name, abbreviation, iso));
    EXPECT_STREQ("unchanged", name);
}

TEST(LanguageModules, MenuAndCommands)
{
    ScopedEnv locale("LC_ALL", "en_US.UTF-8");
    TempFolder dir;
    CTestApp app;
    std::free(const_cast<char*>(app.m_pszProfileName));
    app.m_pszProfileName = strdup(dir.win("settings.ini").c_str());
    app.m_languages = {1031, 1033};
    app.m_languageIndex = 1;

    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, 0, "placeholder");
    EXPECT_TRUE(app.BuildLanguageMenu(menu, true));
    // The placeholder is gone: the three items are the automatic choice and one for each of the
    // two languages. Item n + 1 carries the command ID_AF_LANGUAGE_FIRST + n.
    ASSERT_EQ(3, ::GetMenuItemCount(menu));
    char text[64];
    ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(ID_AF_LANGUAGE_AUTOMATIC, ::GetMenuItemID(menu, 0));
    EXPECT_STREQ("Automatisch", text);
    EXPECT_EQ(ID_AF_LANGUAGE_FIRST + 1, ::GetMenuItemID(menu, 2));
    ::GetMenuStringA(menu, 2, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("English (United States)", text);
    ::DestroyMenu(menu);

    CCmdUIEx current(ID_AF_LANGUAGE_FIRST + 1);
    app.OnUpdateLanguageCommand(&current);
    EXPECT_TRUE(current.m_checked);
    CCmdUIEx automatic(ID_AF_LANGUAGE_AUTOMATIC);
    app.OnUpdateLanguageCommand(&automatic);
    EXPECT_FALSE(automatic.m_checked);

    // Not a language: nothing happens, not even the question.
    app.OnLanguageCommand(ID_AF_LANGUAGE_FIRST + 199);
    app.OnLanguageCommand(ID_AF_LANGUAGE_FIRST + 2);
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_FALSE(dir.exists("settings.ini"));

    // Answering no refuses only the restart; the language is stored all the same and counts from
    // the next start.
    app.answer = IDNO;
    app.OnLanguageCommand(ID_AF_LANGUAGE_FIRST);
    ASSERT_EQ(1u, app.boxes.size());
    EXPECT_EQ("Neu starten?", app.boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_TASKMODAL), app.boxes[0].type);
    EXPECT_EQ(1031u, app.GetProfileInt("Language", "Current", 0));
    EXPECT_EQ(0, app.m_restart);

    app.answer = IDYES;
    app.OnLanguageCommand(ID_AF_LANGUAGE_AUTOMATIC);
    EXPECT_EQ(0u, app.GetProfileInt("Language", "Current", 0)) << "automatic choice: the key is gone";
    EXPECT_EQ(1, app.m_restart);
    // The accepted restart posts WM_QUIT. It is taken out of the queue here, as it would otherwise
    // end the message loop of a later test.
    MSG quit;
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // A restart still requested when app is destroyed would start the test program again.
    app.m_restart = 0;
}

TEST(LanguageModules, LocalizedFilePaths)
{
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    CString folder;
    GetInstallFolder(folder, false);
    CTestApp app;
    CString path;
    app.GetLocalizedFilePath("tbc", false, path);
    // With no language list, the number comes from the user's locale: de_DE is 1031.
    EXPECT_STREQ(folder + "\\test_framework_core1031.tbc", path) << "the user's language without a module";
    app.m_languages = {1033};
    app.m_languageIndex = 0;
    // Now the loaded language decides and the German locale no longer matters. The extension is
    // accepted with its dot here and without it above.
    app.GetLocalizedFilePathFor("Toolbars", ".tbc", true, path);
    EXPECT_STREQ(folder + "\\Toolbars1033.tbc", path);
}
