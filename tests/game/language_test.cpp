// The player's language: the system's locale on the first run, the saved choice after it, the settings
// switch that turns every text on screen over at once; and the reminder offer after the first win.
#include <cstdlib>
#include <optional>
#include <utility>

#include "harness.h"
#include "platform/headless/headless.h"
#include "state/languages.h"
#include "state/lm.h"
#include "ui/phome.h"

namespace {

using pairfall::PressResult;
using test::E;

void press(test::Game& t, const char* name) { ASSERT_EQ(t.app().press_button(name), PressResult::Pressed) << name; }

test::AppOptions options() {
  test::AppOptions o;
  std::vector<std::string> rows;
  for (int i = 0; i < 4; ++i) rows.push_back("l" + std::to_string(i) + ",4,4,0-1,0,0,0,9,0,9:00");
  o.levels = test::level_table(rows);
  o.items = "Item,Hint,Magic,Shuffle\nUnlock,1,1,1\nPrice,20,30,25";
  return o;
}

std::string text_at(eng::Object* root, const char* path) {
  eng::Object* o = root ? root->find(path) : nullptr;
  auto* t = o ? o->get<eng::Text>() : nullptr;
  return t ? t->text : "(none: " + std::string(path) + ")";
}

void win(test::Game& t) {
  ASSERT_TRUE(t.restore({{1, 1, E, E}, {E, E, E, E}, {E, E, E, E}, {E, E, E, E}}));
  t.frames(7);
  t.tap(0, 0);
  t.tap(1, 0);
  t.frames(12);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Completed"});
}

// POSIX order for messages: LANGUAGE's list (the first the game speaks wins), then the first set of LC_ALL,
// LC_MESSAGES and LANG; "C" and "POSIX" are English; nothing spoken falls back to English.
TEST(Language, TheSystemsLocaleVariablesPickTheLanguage) {
  struct Case {
    const char *language, *lc_all, *lc_messages, *lang;
    int want;  // -1: none the game speaks (English is shown)
  };
  const Case cases[] = {
      {"fr:en", nullptr, nullptr, nullptr, 1},
      {"de:fr_CA:en", nullptr, nullptr, "en_US.UTF-8", 1},  // German is not spoken: the next one is
      {"", nullptr, nullptr, "fr_FR", 1},                   // an empty LANGUAGE is unset
      {nullptr, "fr_FR.UTF-8", nullptr, "en_GB.UTF-8", 1},
      {nullptr, "C", nullptr, "fr_FR.UTF-8", 0},  // LC_ALL wins over LANG
      {nullptr, "", "fr_BE.UTF-8@euro", "en_US", 1},
      {nullptr, nullptr, nullptr, "de_DE", -1},
      {nullptr, nullptr, nullptr, "C", 0},
      {nullptr, nullptr, nullptr, "POSIX", 0},
      {nullptr, nullptr, nullptr, "C.UTF-8", 0},
      {nullptr, nullptr, nullptr, nullptr, -1},
      {"", "", "", "", -1},
  };
  for (const Case& c : cases) {
    const auto prefs = lang::posix_preferences(c.language, c.lc_all, c.lc_messages, c.lang);
    EXPECT_EQ(lang::first_supported(prefs), c.want)
        << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
  // The process's own environment, as the desktop and the driver read it (put back afterwards).
  std::vector<std::pair<const char*, std::optional<std::string>>> kept;
  for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* was = std::getenv(v);
    kept.emplace_back(v, was ? std::optional<std::string>(was) : std::nullopt);
    ::unsetenv(v);
  }
  ::setenv("LANGUAGE", "fr:en", 1);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(lang::system_preferences(), (std::vector<std::string>{"fr", "en", "de_DE.UTF-8"}));
  for (const auto& [v, was] : kept) {
    if (was) ::setenv(v, was->c_str(), 1);
    else ::unsetenv(v);
  }
  // Tags and names as the page and --language give them.
  EXPECT_EQ(lang::find("fr-FR"), 1);
  EXPECT_EQ(lang::find("French"), 1);
  EXPECT_EQ(lang::find("EN-us"), 0);
  EXPECT_EQ(lang::find("Klingon"), -1);
  EXPECT_EQ(lang::platform_name("pt-BR"), "Portuguese");
  EXPECT_EQ(lang::platform_name("zh_TW.UTF-8"), "ChineseTraditional");
  EXPECT_STREQ(lang::of(7).tag, "en") << "a stored index out of the table shows the first language";
}

// The first run takes the system's language and keeps it; the next runs keep the saved choice whatever the
// system says, until a language is named on the command line.
TEST(Language, TheFirstRunTakesTheSystemsAndLaterRunsKeepTheSavedChoice) {
  test::AppOptions o = options();
  o.languages = {"de-DE", "fr-FR", "en-US"};
  test::Game t(o);
  t.launch();
  EXPECT_EQ(DT::LANGUAGE, 1);
  EXPECT_EQ(t.app().language_tag(), "fr");
  PHome& h = *PHome::ins;
  EXPECT_EQ(text_at(&h.object(), "pages/tab_home/btPlay/label"), "JOUER");
  EXPECT_EQ(h.txLvl->text, "Niv.1");

  t.options().languages = {"en-GB"};
  t.launch();
  EXPECT_EQ(DT::LANGUAGE, 1) << "the saved choice wins over the system after the first run";
  EXPECT_EQ(text_at(&PHome::ins->object(), "tabBar/btTheme/label"), "THÈMES");

  t.options().language = "English";
  t.options().language_chosen = true;
  t.launch();
  EXPECT_EQ(DT::LANGUAGE, 0) << "--language names the player's choice";
  EXPECT_EQ(text_at(&PHome::ins->object(), "tabBar/btTheme/label"), "THEMES");
  t.options().language_chosen = false;
  t.options().languages = {"fr"};
  t.launch();
  EXPECT_EQ(DT::LANGUAGE, 0) << "and it was kept";

  // A system the game does not speak: English.
  test::AppOptions german = options();
  german.languages = {"de-DE"};
  german.language = "German";
  test::Game g(german);
  g.launch();
  EXPECT_EQ(DT::LANGUAGE, 0);
  EXPECT_EQ(DT::USER_COUNTRY, 15) << "the country code still follows the system's language";
}

// The switch in the settings popup: saved at once, and every text on screen, the popups built later, the
// notices, the item buttons and the spoken cues follow without a restart.
TEST(Language, TheSettingsSwitchTurnsEveryTextOver) {
  test::Game t(options());
  t.launch();
  ASSERT_EQ(DT::LANGUAGE, 0);
  DT::LEVEL = 1;
  ASSERT_TRUE(t.restore({{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}, {7, 7, 8, 8}}));
  t.frames(7);
  press(t, "settings");
  t.frames(30);
  eng::Object* s = PCtr::popSetting;
  EXPECT_EQ(text_at(s, "panel/title"), "PAUSED");
  EXPECT_EQ(text_at(s, "panel/btLanguage/state"), "EN");
  t.app().take_spoken();
  press(t, "settings.language");
  t.frames(2);
  EXPECT_EQ(DT::LANGUAGE, 1);
  EXPECT_EQ(t.app().language_tag(), "fr");
  for (auto [path, want] :
       {std::pair{"panel/title", "PAUSE"}, std::pair{"panel/btBack/label", "REPRENDRE"},
        std::pair{"panel/btAgain/label", "REJOUER"}, std::pair{"panel/btHome/label", "ACCUEIL"},
        std::pair{"panel/btMusic/caption", "MUSIQUE"}, std::pair{"panel/btLanguage/caption", "LANGUE"},
        std::pair{"panel/btLanguage/state", "FR"}, std::pair{"panel/btMarks/state", "NON"},
        std::pair{"panel/btZoom/caption", "GRANDES TUILES"}})
    EXPECT_EQ(text_at(s, path), want) << path;
  // The screen reader hears the focused button in the new language.
  t.app().key("tab");
  t.frames(2);
  bool french = false;
  for (const auto& c : t.app().take_spoken()) french = french || c.text.find("bouton") != std::string::npos;
  EXPECT_TRUE(french);
  // Kept for the next run.
  EXPECT_EQ(std::get<std::int32_t>(*test::read_record(t.setting_file()).find("LANGUAGE")), 1);

  press(t, "settings.resume");
  t.frames(30);
  GCtr::ShowNoti(3);
  EXPECT_EQ(text_at(t.g().boxNoti, "text"), "Prêt à jouer !");
  // A popup built after the switch is built in the new language.
  GCtr::ins->tPlay.stop();
  t.frames(2);
  PCtr::_PConfirm(true, 0);
  t.frames(40);
  EXPECT_EQ(text_at(PCtr::popConfirm, "panel/btYes/label"), "Oui");
  PCtr::_PConfirm(false, 0);
  t.frames(40);
  // The home screen, hidden during the switch, shows the new words when it opens.
  press(t, "settings");
  t.frames(30);
  press(t, "settings.home");
  t.advance(2);
  PHome& h = *PHome::ins;
  ASSERT_TRUE(h.object().active_in_hierarchy());
  EXPECT_EQ(text_at(&h.object(), "pages/tab_home/btPlay/label"), "JOUER");
  EXPECT_EQ(text_at(&h.object(), "pages/tab_home/giftBox/caption"), "COFFRET CADEAU");
  EXPECT_EQ(text_at(&h.object(), "tabBar/btTop/label"), "CLASSEMENT");
  EXPECT_EQ(text_at(&h.object(), "pages/tab_theme/theme2/lock/level"), "Niv." + std::to_string(PHome::kThemeLevel[2]));
  EXPECT_EQ(h.txLvl->text, "Niv.2");

  // And back: the second press comes round to English.
  press(t, "home.play");
  t.frames(30);
  press(t, "settings");
  t.frames(30);
  press(t, "settings.language");
  EXPECT_EQ(DT::LANGUAGE, 0);
  EXPECT_EQ(text_at(s, "panel/btBack/label"), "RESUME");
  EXPECT_EQ(text_at(s, "panel/btMarks/state"), "OFF");
}

// Reminders are offered once, after the first level is won, with a line of why; the system's prompt follows
// only the player's yes, never a first tap.
TEST(Reminders, TheOfferComesAfterTheFirstWinAndThePromptAfterAYes) {
  test::Game t(options());
  t.on_platform = [](eng::headless::HeadlessPlatform& p) { p.notifications().permission_needed = true; };
  t.launch();
  auto& n = t.platform().notifications();
  press(t, "home.play");
  t.frames(10);
  t.tap(0, 0);
  t.frames(5);
  EXPECT_EQ(n.prompts, 0) << "no prompt at the first tap";
  EXPECT_TRUE(PCtr::shown_popups().empty());
  win(t);
  EXPECT_EQ(n.prompts, 0);
  press(t, "completed.next");
  t.advance(0.3);
  EXPECT_TRUE(PCtr::shown_popups().empty()) << "not while the gift box fills";
  t.advance(2);
  ASSERT_EQ(PCtr::shown_popups(), std::vector<std::string>{"Confirm"});
  EXPECT_FALSE(PHome::ins->lockButton);
  auto* c = PCtr::popConfirm->get<PConfirm>();
  EXPECT_EQ(c->txContent->text, "Get a reminder when your gift box is full?");
  EXPECT_EQ(n.prompts, 0) << "the line of why comes before the prompt";
  press(t, "confirm.yes");
  EXPECT_EQ(n.prompts, 1);
  t.frames(40);

  // Once only: a second win, or the next run, offers nothing more.
  n.prompts = 0;
  press(t, "home.play");
  t.frames(10);
  win(t);
  press(t, "completed.next");
  t.advance(2.5);
  EXPECT_TRUE(PCtr::shown_popups().empty());
  t.launch();
  EXPECT_FALSE(PCtr::offer_reminders());

  // A device that needs no permission is not asked.
  test::Game quiet(options());
  quiet.launch();
  DT::LEVEL = 1;
  EXPECT_FALSE(PCtr::offer_reminders());
}

}  // namespace
