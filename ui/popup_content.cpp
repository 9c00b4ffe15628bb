// Popup templates and the home screen: layout, art and the show and hide clips.
#include "ui/popup_content.h"

#include <algorithm>
#include <cmath>

#include "platform/animator.h"
#include "platform/tween.h"
#include "rules/gctr.h"
#include "rules/item_table.h"
#include "state/audio_ctr.h"
#include "state/fscript.h"
#include "ui/content_kit.h"
#include "ui/pctr.h"
#include "ui/phome.h"
#include "ui/popup_table.h"

namespace pairfall {

namespace {

using namespace kit;

// Builds the object trees of the popups and the home screen in code: the nodes, pictures, texts
// and buttons, and the pointers their components use to reach them later. Each template function
// returns a name with a builder that runs only when called; install_popup_templates stores the
// table's templates in the manager, and show_popup builds from them on the first show. Except for
// the confirm popup, the builders start from popup_shell, then add the component and bind the
// buttons to its methods. Child names, child order and index order are shared with the popup table
// and the components, so both sides must change together.
constexpr float kBackdropAlpha = 0.62f;

// Writes the alpha alone, so the backdrop keeps the colour its template gave it. The image sits on
// the popup's root object; a popup without one is left as it is.
void set_backdrop(Object& popup, float alpha) {
  if (auto* img = popup.get<eng::Image>()) img->color.a = alpha;
}

// Scales the child named "panel" and not the popup itself, because scaling the root would shrink
// the backdrop with it and uncover the edges of the screen.
void set_panel_scale(Object& popup, float s) {
  if (Object* panel = popup.find_child("panel")) panel->local_scale = {s, s, 1};
}

// The backdrop fades over the whole screen while the card scales in; both on unscaled time, since the
// settings popup opens with the game's time scale at 0.
void popup_clips(eng::Animator& a, Popup* p) {
  a.unscaled_time = true;
  eng::AnimClip show;
  show.length = 0.25f;
  show.apply = [](Object& o, float t) {
    // k runs from 0 to 1 over the clip and takes the card from 0.6 of its size to full size.
    // OutBack rises a little above 1 before it settles, so the card briefly grows past full size;
    // at k = 1 the scale is 0.6 + 0.4 = 1.
    const float k = std::min(1.0f, t / 0.25f);
    // The fade ends before the scaling does: at t = 0.09 the alpha is 0.62 * 0.5 = 0.31, and from
    // 0.18 it stays at 0.62 while the card moves on until 0.25.
    set_backdrop(o, kBackdropAlpha * std::min(1.0f, t / 0.18f));
    // Reduced motion: the card is at its size from the start; only the backdrop fades.
    set_panel_scale(o, DT::REDUCED_MOTION ? 1.0f : 0.6f + 0.4f * eng::evaluate(eng::Ease::OutBack, k));
  };
  a.add_clip(GCtr::popShow, show);
  eng::AnimClip hide;
  hide.length = 0.2f;
  // Runs linearly from where the show clip ends: at t = 0.1, k is 0.5, the alpha 0.31 and the
  // card's scale 0.8. At the end the backdrop is clear but the card is still at 0.6, so the clip
  // alone does not take the popup off the screen.
  hide.apply = [](Object& o, float t) {
    const float k = std::min(1.0f, t / 0.2f);
    set_backdrop(o, kBackdropAlpha * (1 - k));
    set_panel_scale(o, DT::REDUCED_MOTION ? 1.0f : 1 - 0.4f * k);
  };
  // The event sits at the clip's full length, so the popup hears of the hide after the last step
  // of the motion. If hide.length changes, this time and the 0.2 in the apply function must change
  // with it. The raw pointer holds because the callers put the animator and the popup component on
  // the same object.
  hide.events.push_back({0.2f, [p] { p->setUI(1); }});
  a.add_clip(GCtr::popHiden, hide);
}

// Makes the frame the popups share: a full-screen root with the backdrop and a child named "panel"
// with the title. The name "panel" is a contract: set_panel_scale looks it up, the builders
// dereference it without a check, and the popup table's button paths start with it.
Object& popup_shell(Object& root, const std::string& name, const std::string& title, Color title_color,
                    Vec2 panel_size = {920, 1040}) {
  Object& o = ui_node(root, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // Switched off before anything is added, so a popup under construction does not show; show_popup
  // switches it on once the whole tree is built.
  o.set_active(false);
  o.get<eng::RectTransform>()->stretch();
  // The backdrop is a raycast target so that it takes the presses that miss the card, instead of
  // letting them through to the screen behind.
  image(o, "ui/white", {0.03f, 0.04f, 0.1f, kBackdropAlpha}).raycast_target = true;
  Object& panel = ui_node(o, "panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, panel_size);
  image(panel, "ui/panel_bottom");
  Object& t = top_node(panel, "title", {0, -110}, {panel_size.x - 60, 130});
  text(t, title, 80, title_color);
  return o;
}

// The box is 800 wide whatever the parent's width, and its height follows the font: size 40 gives
// a box 52 high.
Object& label(Object& parent, const std::string& name, const std::string& s, Vec2 pos, float size, Color c = kCream) {
  Object& o = top_node(parent, name, pos, {800, size * 1.3f});
  text(o, s, size, c);
  return o;
}

// Level number, gold total and gold earned, the gift and rate buttons: what both result popups show.
template <class P>
Object& result_panel(Object& root, const std::string& name, const std::string& title, Color title_color, P*& out) {
  // P can be any popup component that has the fields and the two methods used below and converts
  // to Popup*. The new component goes back through out, because the caller needs its own type to
  // bind the main button.
  Object& o = popup_shell(root, name, title, title_color);
  Object& panel = *o.find_child("panel");
  auto& p = o.add<P>();
  out = &p;
  label(panel, "levelLabel", "LEVEL", {0, -225}, 46);
  Object& level = top_node(panel, "txLevel", {0, -310}, {600, 120});
  p.txLevel = &text(level, "1", 110);
  // Two labelled amounts side by side: the gold the player holds and what this level earned.
  Object& gold_box = top_node(panel, "goldBox", {-190, -470}, {360, 150});
  image(gold_box, "ui/badge_count_bg", {0.1f, 0.12f, 0.25f, 0.55f});
  label(gold_box, "goldLabel", "GOLD", {0, -32}, 34);
  Object& coin = ui_node(gold_box, "coin", {0.5f, 0}, {0.5f, 0.5f}, {-100, 52}, {64, 64});
  image(coin, "ui/coin");
  Object& gold = ui_node(gold_box, "txGold", {0.5f, 0}, {0.5f, 0.5f}, {30, 52}, {220, 80});
  p.txGold = &text(gold, "0", 60, kGold);
  Object& plus_box = top_node(panel, "earnedBox", {190, -470}, {360, 150});
  image(plus_box, "ui/badge_count_bg", {0.1f, 0.12f, 0.25f, 0.55f});
  label(plus_box, "earnedLabel", "EARNED", {0, -32}, 34);
  Object& plus = ui_node(plus_box, "txGoldPlus", {0.5f, 0}, {0.5f, 0.5f}, {0, 52}, {300, 80});
  p.txGoldPlus = &text(plus, "+0", 60, {0.6f, 1, 0.5f, 1});
  // Here p is a reference, so the lambda's capture refers to the component itself and not to a
  // local variable. It stays valid after this function returns, for as long as the component
  // exists. The other builders with [&p] rely on the same.
  p.btGift = &pill_button(panel, "btGift", "GIFT", {-200, -660}, {330, 130}, kOrange, [&p] { p.BTGift(); });
  Object* gift_label = p.btGift->object().find_child("label");
  // Moves the word to the right to make room for the icon, which is 90 wide and centred 62 from
  // the button's left edge, so it covers 17 to 107 of the 330.
  gift_label->get<eng::RectTransform>()->anchored_position = {45, 4};
  Object& icon = ui_node(p.btGift->object(), "icon", {0, 0.5f}, {0.5f, 0.5f}, {62, 0}, {90, 90});
  // Left without a texture here; the component gets the pointer so that the picture can be set
  // later.
  p.iconGift = &icon.add<eng::RawImage>();
  p.btRate = &pill_button(panel, "btRate", "RATE", {200, -660}, {330, 130}, kBlue, [&p] { p.BTLike(); });
  p.anim = &o.add<eng::Animator>();
  popup_clips(*p.anim, &p);
  return o;
}

}  // namespace

// ---- the popups' templates, named by the popup table ----

eng::Prefab completed_prefab() {
  return {"popCompleted", [](Object& root) -> Object& {
            PCompleted* p = nullptr;
            Object& o = result_panel(root, "popCompleted", "LEVEL CLEAR!", kGold, p);
            // p is a local pointer here, so the lambda must copy it: a capture by reference would
            // dangle as soon as the builder returns. result_panel has filled it by now, so the
            // copy is not null.
            pill_button(*o.find_child("panel"), "btPlayNext", "NEXT LEVEL", {0, -850}, {640, 160}, kGreen,
                        [p] { p->BTPlayNext(); });
            return o;
          }};
}

eng::Prefab game_over_prefab() {
  return {"popGameOver", [](Object& root) -> Object& {
            PGameOvers* p = nullptr;
            Object& o = result_panel(root, "popGameOver", "GAME OVER", {1, 0.5f, 0.45f, 1}, p);
            // Same rule as for the completed popup: p is copied after result_panel has set it. The
            // button's name is the one the popup table looks for.
            pill_button(*o.find_child("panel"), "btPlayAgain", "PLAY AGAIN", {0, -850}, {640, 160}, kGreen,
                        [p] { p->BTPlayAgain(); });
            return o;
          }};
}

eng::Prefab revive_prefab() {
  return {"popReviva", [](Object& root) -> Object& {
            Object& o = popup_shell(root, "popReviva", "SECOND CHANCE", {1, 0.8f, 0.4f, 1});
            Object& panel = *o.find_child("panel");
            auto& p = o.add<PRevive>();
            Object& dec = top_node(panel, "txDec", {0, -250}, {820, 120});
            p.txDec = &text(dec, "", 50);
            Object& ring = top_node(panel, "ring", {0, -450}, {230, 230});
            image(ring, "ui/circle", {0.15f, 0.12f, 0.3f, 0.9f});
            Object& count = top_node(panel, "txNumCount", {0, -450}, {230, 200});
            // Created after the ring, so the number is drawn over the circle. The "10" is the text
            // the template starts with; the component holds the pointer to change it.
            p.txNumCount = &text(count, "10", 130, kGold);
            pill_button(panel, "btAd", "WATCH VIDEO", {0, -680}, {640, 150}, kOrange, [&p] { p.BTAd(); });
            pill_button(panel, "btNo", "NO THANKS", {0, -860}, {460, 120}, kGrey, [&p] { p.BTNo(); });
            p.anim = &o.add<eng::Animator>();
            popup_clips(*p.anim, &p);
            return o;
          }};
}

// A square switch whose picture (a raw image on the button) shows its state; its caption sits below.
eng::Button& switch_button(Object& panel, const std::string& name, const std::string& caption, Vec2 pos,
                           std::function<void()> fn) {
  // The well's picture and the state's raw image are two components on the same object. The raw
  // image starts without a texture, so until the component sets one the switch shows only the well
  // and its caption.
  Object& b = top_node(panel, name, pos, {170, 170});
  image(b, "ui/badge_count_bg", {0.1f, 0.12f, 0.25f, 0.55f});
  b.add<eng::RawImage>();
  auto& bt = b.add<eng::Button>();
  bt.on_click.push_back(std::move(fn));
  Object& l = ui_node(b, "caption", {0.5f, 0}, {0.5f, 1}, {0, -8}, {260, 50});
  text(l, caption, 34, kCream);
  return bt;
}

// An option's switch: a well whose word says the state (PSettings::show_option writes it), its caption below.
eng::Button& option_switch(Object& panel, const std::string& name, const std::string& caption, Vec2 pos,
                           std::function<void()> fn) {
  Object& b = top_node(panel, name, pos, {170, 120});
  image(b, "ui/pill", kGrey);
  auto& bt = b.add<eng::Button>();
  bt.on_click.push_back(std::move(fn));
  // The child's name "state" is how the word is found again, so it must stay. "OFF" stands there
  // until the real state is written.
  text(ui_node(b, "state", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 3}, {170, 110}), "OFF", 50);
  Object& l = ui_node(b, "caption", {0.5f, 0}, {0.5f, 1}, {0, -8}, {280, 50});
  text(l, caption, 32, kCream);
  return bt;
}

eng::Prefab settings_prefab() {
  return {"popSetting", [](Object& root) -> Object& {
            // Taller than the standard card, since the two rows of switches, three buttons and the
            // version line reach down to -1240.
            Object& o = popup_shell(root, "popSetting", "PAUSED", kGold, {920, 1340});
            Object& panel = *o.find_child("panel");
            auto& p = o.add<PSettings>();
            p.anim = &o.add<eng::Animator>();
            popup_clips(*p.anim, &p);
            // Two pairs, music then sound, each with the on picture before the off picture. The
            // entries are told apart by position alone, so a new picture in between would shift
            // the ones after it.
            p.iconBt = {"ui/music_on", "ui/music_off", "tiles/sound_on", "tiles/sound_off"};
            p.btMusic = &switch_button(panel, "btMusic", "MUSIC", {-290, -290}, [&p] { p.BTMusic(); });
            p.btSound = &switch_button(panel, "btSound", "SOUND", {0, -290}, [&p] { p.BTSound(); });
            // Built like the music and sound switches, but the raw image stays without a texture
            // here and the text child added below shows the state in its place.
            p.btLanguage = &switch_button(panel, "btLanguage", "LANGUAGE", {290, -290}, [&p] { p.BTLanguage(); });
            // The language's own short name in the well, where the other two show an icon.
            text(ui_node(p.btLanguage->object(), "state", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 3}, {170, 110}), "EN", 64);
            p.btMarks = &option_switch(panel, "btMarks", "COLOUR AID", {-290, -510}, [&p] { p.BTMarks(); });
            p.btMotion = &option_switch(panel, "btMotion", "LESS MOTION", {0, -510}, [&p] { p.BTMotion(); });
            p.btZoom = &option_switch(panel, "btZoom", "BIG TILES", {290, -510}, [&p] { p.BTZoom(); });
            pill_button(panel, "btBack", "RESUME", {0, -730}, {640, 150}, kGreen, [&p] { p.BTBack(); });
            pill_button(panel, "btAgain", "PLAY AGAIN", {0, -905}, {640, 140}, kOrange, [&p] { p.BTPlayAgain(); });
            pill_button(panel, "btHome", "HOME", {0, -1075}, {640, 140}, kBlue, [&p] { p.BTGohome(); });
            Object& ver = top_node(panel, "txVer", {0, -1240}, {800, 60});
            p.txVer = &text(ver, "", 34, {0.8f, 0.84f, 1, 1});
            return o;
          }};
}

eng::Prefab stage_prefab() {
  return {"popChoiceStage", [](Object& root) -> Object& {
            Object& o = popup_shell(root, "popChoiceStage", "STAGES", kGold, {960, 1300});
            Object& panel = *o.find_child("panel");
            auto& p = o.add<PChoiceStage>();
            // Sixteen stages in a grid of four by four. For i = 5 the column is 1 and the row is
            // 1, so x = -330 + 220 = -110 and y = -300 - 200 = -500, and the button is "stage6"
            // with the word "6".
            for (int i = 0; i < 16; ++i) {
              const float x = -330.0f + 220.0f * static_cast<float>(i % 4);
              const int row = i / 4;  // four stages a row
              const float y = -300.0f - 200.0f * static_cast<float>(row);
              // i is captured by value, since the loop variable is gone when the button is
              // pressed. The number passed is the button's place in the grid, 1 to 16, whichever
              // page the arrows have turned to.
              auto& b = pill_button(panel, "stage" + std::to_string(i + 1), std::to_string(i + 1), {x, y}, {170, 170},
                                    kBlue, [&p, i] { p.BTChoiceStage(i + 1); });
              b.object().find_child("label")->get<eng::Text>()->font_size = 64;
            }
            pill_button(panel, "btArrowLeft", "<", {-360, -1120}, {130, 120}, kGrey, [&p] { p.changePage(-1); });
            pill_button(panel, "btArrowRight", ">", {360, -1120}, {130, 120}, kGrey, [&p] { p.changePage(1); });
            pill_button(panel, "btBack", "BACK", {0, -1120}, {420, 130}, kGreen, [&p] { p.BTBack(); });
            // Over everything while the way back runs, so that no press lands mid-transition.
            Object& uncl = ui_node(o, "uncl", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            uncl.get<eng::RectTransform>()->stretch();
            // Fully transparent but still a raycast target, so it takes presses without changing
            // the picture. It must be the last child of the popup's root, not of the panel, to lie
            // above the buttons and cover the whole screen.
            image(uncl, "ui/white", {0, 0, 0, 0}).raycast_target = true;
            uncl.set_active(false);
            p.uncl = &uncl;
            return o;
          }};
}

// One row of the claim popup: its amount first (child 0), then the item's icon.
Object& claim_row(Object& box, const std::string& name, const std::string& icon, float x) {
  Object& row = top_node(box, name, {x, -120}, {240, 240});
  // Created before the icon although it sits below it: the order of creation, not the position,
  // gives the child index.
  Object& amount = ui_node(row, "amount", {0.5f, 0}, {0.5f, 0.5f}, {0, 20}, {200, 70});
  text(amount, "0", 60, kGold);
  Object& ic = top_node(row, "icon", {0, -85}, {150, 150});
  image(ic, icon);
  return row;
}

eng::Prefab claim_prefab() {
  return {"popClaim", [](Object& root) -> Object& {
            Object& o = popup_shell(root, "popClaim", "GIFT BOX!", kGold, {920, 900});
            Object& panel = *o.find_child("panel");
            auto& p = o.add<PClaim>();
            label(panel, "sub", "Ten levels passed: a present for you", {0, -215}, 40);
            // This box and the gold box below have the same place and size, so only one of them
            // may be visible at a time. The template starts with the items shown and the gold
            // hidden.
            Object& items = top_node(panel, "boxItems", {0, -420}, {860, 260});
            p.boxs[0] = &items;
            // The index in item matches the order from left to right: hint, magic, shuffle. Each
            // row is 240 wide at steps of 270, which leaves a gap of 30 between them.
            p.item[0] = &claim_row(items, "hint", "ui/icon_3", -270);
            p.item[1] = &claim_row(items, "magic", "ui/icon_6", 0);
            p.item[2] = &claim_row(items, "shuffle", "ui/icon_9", 270);
            Object& gold = top_node(panel, "boxGold", {0, -420}, {860, 260});
            p.boxs[1] = &gold;
            Object& coin = top_node(gold, "coin", {-110, -130}, {150, 150});
            image(coin, "ui/coin");
            Object& amount = top_node(gold, "txGold", {90, -130}, {260, 120});
            p.txGold = &text(amount, "0", 96, kGold);
            gold.set_active(false);
            pill_button(panel, "btClaim", "CLAIM", {0, -720}, {560, 160}, kGreen, [&p] { p.BTClaim(); });
            return o;
          }};
}

eng::Prefab rating_prefab() {
  return {"popRating", [](Object& root) -> Object& {
            Object& o = popup_shell(root, "popRating", "RATE US", kGold, {920, 860});
            Object& panel = *o.find_child("panel");
            auto& p = o.add<PRating>();
            // Any star rates: the store page is where the player gives the stars.
            for (int i = 1; i <= 5; ++i) {
              // i starts at 1 so that the names star1 to star5 match the popup table's paths. The
              // x runs from -300 through 0 for the third star to 300, which centres the row on the
              // card.
              Object& star = top_node(panel, "star" + std::to_string(i),
                                      {-450.0f + 150.0f * static_cast<float>(i), -270}, {120, 120});
              image(star, "tiles/star");
              star.add<eng::Button>().on_click.emplace_back([&p] { p.BTRating(); });
            }
            label(panel, "ask", "Enjoying Pairfall? Tell us in the store!", {0, -400}, 42);
            pill_button(panel, "btRating", "RATE", {0, -560}, {560, 150}, kGreen, [&p] { p.BTRating(); });
            pill_button(panel, "btNo", "LATER", {0, -720}, {420, 110}, kGrey, [&p] { p.BTNo(); });
            p.anim = &o.add<eng::Animator>();
            popup_clips(*p.anim, &p);
            return o;
          }};
}

eng::Prefab confirm_prefab() {
  return {"popConfirm", [](Object& root) -> Object& {
            // Builds its own frame instead of using popup_shell, because it has no title and its
            // backdrop has alpha 0. The screen behind stays at full brightness, yet the backdrop
            // still takes the presses that miss the card.
            Object& o = ui_node(root, "popConfirm", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            o.set_active(false);
            o.get<eng::RectTransform>()->stretch();
            image(o, "ui/white", {0.03f, 0.04f, 0.1f, 0}).raycast_target = true;
            Object& panel = ui_node(o, "panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40}, {920, 820});
            image(panel, "ui/panel_bottom");
            auto& p = o.add<PConfirm>();
            p.sprIcon = {"ui/icon_0", "ui/icon_6", "ui/gear", "tiles/gift_box"};
            Object& icon = top_node(panel, "imgIcon", {0, -170}, {120, 120});
            p.imgIcon = &image(icon, "tiles/star");
            Object& content = top_node(panel, "txContent", {0, -390}, {820, 200});
            p.txContent = &text(content, "", 48);
            // Both buttons start without a word or a handler, since the same popup serves several
            // questions. The component keeps the buttons and their texts so that each opening can
            // fill them in.
            p.btYes = &pill_button(panel, "btYes", "", {-200, -640}, {340, 150}, kGreen, nullptr);
            p.txYes = p.btYes->object().find_child("label")->get<eng::Text>();
            p.btNo = &pill_button(panel, "btNo", "", {200, -640}, {340, 150}, kGrey, nullptr);
            p.txNo = p.btNo->object().find_child("label")->get<eng::Text>();
            return o;
          }};
}

namespace {

// ---- the home screen ----

// Keeps the home screen's backdrop on the chosen theme: the game screen is behind it until the opening
// sequence hides the board, and the player sees the theme change when choosing one.
class ThemeBackdrop : public eng::Component {
 public:
  // Copies the theme's picture on each update, so whoever changes the theme need not know about
  // this screen. Until the game controller and its background exist, the picture set in
  // build_home_screen stays.
  void update() override {
    auto* raw = object().get<eng::RawImage>();
    if (raw && GCtr::ins && GCtr::ins->BGR) raw->texture = GCtr::ins->BGR->sprite;
  }
};

// The tab number is passed on to ChangeTab and must match the page's position in tabPage. The
// caption takes its colour from home.cl at the moment of building, so the component must exist
// first.
Object& tab_button(Object& bar, const std::string& name, const std::string& caption, const std::string& icon, float x,
                   PHome& home, int tab) {
  Object& b = ui_node(bar, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {300, 190});
  auto& bt = b.add<eng::Button>();
  bt.on_click.emplace_back([&home, tab] { home.ChangeTab(tab); });
  Object& l = ui_node(b, "label", {0.5f, 0}, {0.5f, 0}, {0, 14}, {300, 56});
  text(l, caption, 40, home.cl);
  Object& ic = ui_node(b, "icon", {0.5f, 1}, {0.5f, 1}, {0, -12}, {110, 110});
  image(ic, icon);
  return b;
}

// Returns the object and not the text, so that a caller can add children to it or fetch the text
// for further settings, such as the ellipsis for long names.
Object& text_child(Object& parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, const std::string& s,
                   float font, Color c, eng::Text::Align align = eng::Text::Align::Center) {
  Object& o = ui_node(parent, name, anchor, {0.5f, 0.5f}, pos, size);
  text(o, s, font, c).align = align;
  return o;
}

void home_page(Object& page, PHome& h) {
  // The gift box: the present, its fill bar and the percentage.
  Object& box = top_node(page, "giftBox", {0, -170}, {820, 330});
  image(box, "ui/badge_count_bg", {0.08f, 0.1f, 0.24f, 0.6f});
  auto& gift_bt = box.add<eng::Button>();
  gift_bt.on_click.emplace_back([&box] {
    // The box fills by itself as levels are passed; a tap only makes it jump.
    AudioCtr::Plays(AudioCtr::NameSd::_bt);
    if (Object* ic = box.find_child("icon")) {
      // Jumps to 1.2 at once and eases back to 1, so a further tap starts again from the same size
      // instead of adding to it. The tween runs on real time and does not depend on the game's
      // time scale.
      ic->local_scale = {1.2f, 1.2f, 1};
      eng::tween_scale(*ic, {1, 1, 1}, 0.3f).set_ease(eng::Ease::OutBack).set_real_time();
    }
  });
  Object& icon = ui_node(box, "icon", {0, 0.5f}, {0.5f, 0.5f}, {150, 10}, {210, 210});
  image(icon, "tiles/gift_box");
  text_child(box, "caption", {0, 1}, {530, -70}, {560, 60}, "GIFT BOX", 46, kCream);
  text_child(box, "sub", {0, 1}, {530, -125}, {560, 50}, "a present every 10 levels", 32, {0.85f, 0.88f, 1, 1});
  Object& bar_bg = ui_node(box, "barBg", {0, 0}, {0.5f, 0.5f}, {530, 110}, {520, 56});
  image(bar_bg, "ui/pill", {0.05f, 0.06f, 0.15f, 0.8f});
  Object& bar = ui_node(bar_bg, "bar", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {500, 40});
  h.imgValue = &image(bar, "ui/white", kOrange);
  // The bar keeps its full width and shows only the filled part of the picture, from 0 for empty
  // to 1 for full. It starts at 0 to agree with the "0%" below.
  h.imgValue->fill = eng::Image::Fill::Horizontal;
  h.imgValue->fill_amount = 0;
  Object& value = ui_node(bar_bg, "txValue", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 2}, {500, 56});
  h.txValue = &text(value, "0%", 40);
  // The play button.
  auto& play = pill_button(page, "btPlay", "PLAY", {0, -620}, {620, 200}, kGreen, [&h] { h.playGame(); });
  play.object().find_child("label")->get<eng::Text>()->font_size = 100;
}

void top_page(Object& page, PHome& h) {
  Object& profile = top_node(page, "boxInfor1", {0, -130}, {860, 200});
  h.boxInfor1 = &profile;
  image(profile, "ui/badge_count_bg", {0.08f, 0.1f, 0.24f, 0.6f});
  text_child(profile, "caption", {0, 1}, {520, -50}, {560, 50}, "YOUR PROFILE", 34, kCream);
  // These two empty texts show nothing but hold child places 1 and 2, which makes the avatar child
  // 3 and the name child 4. Removing them would shift both for code that goes by child index.
  text_child(profile, "spare1", {0, 0}, {0, 0}, {0, 0}, "", 10, kCream);
  text_child(profile, "spare2", {0, 0}, {0, 0}, {0, 0}, "", 10, kCream);
  Object& avatar = ui_node(profile, "avatar", {0, 0.5f}, {0.5f, 0.5f}, {110, 0}, {150, 150});
  image(avatar, "tiles/animal_00");
  text_child(profile, "name", {0, 0.5f}, {520, -15}, {560, 80}, "Guest", 52, eng::colors::white)
      .get<eng::Text>()
      ->overflow = eng::Text::Overflow::Ellipsis;

  Object& board = top_node(page, "boxLeaderboard", {0, -660}, {860, 780});
  h.boxLeaderboard = &board;
  board.set_active(false);  // until a login: the opening sequence shows one of the two when online
  image(board, "ui/badge_count_bg", {0.08f, 0.1f, 0.24f, 0.6f});
  text_child(board, "title", {0.5f, 1}, {0, -55}, {800, 70}, "LEADERBOARD", 52, kGold);
  // The rows scroll inside their window when there are more than fit; the player's own row stays below.
  Object& window = top_node(board, "rows", {0, -370}, {820, 520});
  auto& view = window.add<eng::ScrollView>();
  // Starts with no height. Its anchor and pivot are on the top edge, so when it is made taller it
  // grows downwards and the first row stays at the top of the window.
  Object& column = ui_node(window, "content", {0.5f, 1}, {0.5f, 1}, {0, 0}, {820, 0});
  view.content = &column;
  h.rows_view = &view;
  // Kept as a function so that more rows can be made later than the first few. Row i hangs one
  // pitch below the row before it; i counts from 0 while the rank shown is i + 1. The column is
  // captured as the object itself, so it must live as long as the home screen uses this.
  h.make_row = [&column](int i) -> Object& {
    Object& row =
        top_node(column, "P" + std::to_string(i), {0, -50.0f - PHome::kRowPitch * static_cast<float>(i)}, {800, 90});
    image(row, "ui/pill", {1, 1, 1, 0.08f});
    text_child(row, "rank", {0, 0.5f}, {60, 0}, {100, 80}, std::to_string(i + 1), 40, kCream);
    text_child(row, "name", {0, 0.5f}, {350, 0}, {440, 80}, "-", 40, eng::colors::white).get<eng::Text>()->overflow =
        eng::Text::Overflow::Ellipsis;
    text_child(row, "value", {1, 0.5f}, {-90, 0}, {160, 80}, "", 40, kGold);
    return row;
  };
  // Called only after the view and the row maker are in place.
  h.grow_rows(PHome::kFirstRows);
  Object& own = top_node(board, "boxInfor2", {0, -690}, {800, 100});
  h.boxInfor2 = &own;
  image(own, "ui/pill", {0.98f, 0.6f, 0.2f, 0.35f});
  text_child(own, "rank", {0, 0.5f}, {60, 0}, {100, 80}, "", 40, kCream);
  text_child(own, "name", {0, 0.5f}, {350, 0}, {440, 80}, "", 40, eng::colors::white).get<eng::Text>()->overflow =
      eng::Text::Overflow::Ellipsis;
  // Named "level" here, while the same column in the scrolling rows is named "value"; a lookup by
  // name must tell the two apart.
  text_child(own, "level", {1, 0.5f}, {-90, 0}, {160, 80}, "", 40, kGold);

  // Takes the same place as the leaderboard, which starts hidden, so the two must not be visible
  // together.
  Object& login = top_node(page, "btfacebook2", {0, -660}, {860, 420});
  h.btfacebook2 = &login;
  image(login, "ui/badge_count_bg", {0.08f, 0.1f, 0.24f, 0.6f});
  text_child(login, "ask", {0.5f, 1}, {0, -80}, {800, 60}, "Log in to join the leaderboard", 44, kCream);
  pill_button(login, "btLogin", "LOG IN", {0, -260}, {520, 150}, kBlue, [] {
    AudioCtr::Plays(AudioCtr::NameSd::_bt);
    FScript::fbLogin();
  });
}

void theme_page(Object& page, PHome& h) {
  outlined(*text_child(page, "title", {0.5f, 1}, {0, -90}, {900, 80}, "THEMES", 64, kGold).get<eng::Text>(), 6);
  // Three themes in the upper row and two centred below them. The index here is also the theme's
  // number in the picture name, in kThemeLevel and in btSelect, so the five must stay in one
  // order.
  const Vec2 places[5] = {{-330, -420}, {0, -420}, {330, -420}, {-165, -890}, {165, -890}};
  for (int i = 0; i < 5; ++i) {
    Object& b = top_node(page, "theme" + std::to_string(i), places[i], {280, 420});
    // Lock icon first: the opening sequence hides it once the theme opens.
    Object& lock = ui_node(b, "lock", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {280, 420});
    image(lock, "ui/white", {0.04f, 0.05f, 0.12f, 0.6f});
    Object& lock_icon = ui_node(lock, "icon", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}, {110, 110});
    image(lock_icon, "ui/lock");
    Object& lvl = text_child(lock, "level", {0.5f, 0.5f}, {0, -70}, {260, 60}, "", 40, eng::colors::white);
    localize(*lvl.get<eng::Text>(), "ui_lvl", std::to_string(PHome::kThemeLevel[i]));
    // The first theme is open from the start, so its lock is hidden already.
    if (i == 0) lock.set_active(false);
    auto& thumb = b.add<eng::RawImage>();
    thumb.texture = "bg/bg_small_" + std::to_string(i);
    auto& bt = b.add<eng::Button>();
    bt.on_click.emplace_back([&h, i] { h.ChangeThem(i); });
    h.btSelect.push_back(&b);
  }
  // Must come after the loop, which fills btSelect. The check mark starts as a child of the first
  // theme's button, in line with the bg_0 picture the home screen starts with.
  Object& check = ui_node(*h.btSelect[0], "imgCheckBox", {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 170}, {90, 90});
  image(check, "ui/circle", kGreen);
  text_child(check, "mark", {0.5f, 0.5f}, {0, 0}, {90, 90}, "OK", 36, eng::colors::white);
  h.imgCheckBox = &check;
}

}  // namespace

void install_popup_templates(PCtr& p) {
  // A row without a build function, as the home screen's, is skipped and the manager's template
  // for it stays as it was. The prefab entry is a pointer to a member of the manager, so one loop
  // fills a different field for each row.
  for (const PopupKind& k : popup_table())
    if (k.build) p.*k.prefab = k.build();
  // Emptied first so that a second call does not double the list. The icons follow the order of
  // the item table, so an icon's index is its item's row.
  p.sprIconItem.clear();
  for (const items::ItemKind& k : items::item_table()) p.sprIconItem.emplace_back(k.icon);
}

PHome& build_home_screen(Object& root) {
  Object& o = ui_node(root, "PHome", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The screen is still inactive when this function returns; the caller has to switch it on.
  o.set_active(false);
  o.get<eng::RectTransform>()->stretch();
  o.add<eng::RawImage>().texture = "bg/bg_0";
  o.add<ThemeBackdrop>();
  // The raw image above draws the backdrop; this transparent image takes the presses that miss the
  // buttons, so they do not reach the game screen behind.
  image(o, "ui/white", {0, 0, 0, 0}).raycast_target = true;
  auto& h = o.add<PHome>();
  for (int i = 0; i < 5; ++i) h.sprAvatar.push_back("tiles/animal_0" + std::to_string(i));

  // Title, level and gold along the top.
  Object& top = ui_node(o, "top", {0.5f, 1}, {0.5f, 1}, {0, 0}, {1080, 420});
  Object& title = top_node(top, "title", {0, -170}, {1000, 180});
  outlined(text(title, "Pairfall", 150, {1, 0.93f, 0.6f, 1}), 6);
  Object& lvl = ui_node(top, "lvl", {0, 1}, {0.5f, 0.5f}, {190, -330}, {300, 100});
  image(lvl, "ui/pill", {0.08f, 0.1f, 0.24f, 0.7f});
  Object& lvl_text = ui_node(lvl, "txLvl", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 2}, {300, 90});
  h.txLvl = &text(lvl_text, "Lvl.1", 56);
  Object& gold = ui_node(top, "gold", {1, 1}, {0.5f, 0.5f}, {-190, -330}, {300, 100});
  image(gold, "ui/pill", {0.08f, 0.1f, 0.24f, 0.7f});
  Object& coin = ui_node(gold, "coin", {0, 0.5f}, {0.5f, 0.5f}, {50, 0}, {76, 76});
  image(coin, "ui/coin");
  Object& gold_text = ui_node(gold, "txGold", {0.5f, 0.5f}, {0.5f, 0.5f}, {30, 2}, {220, 90});
  h.txGold = &text(gold_text, "0", 56, kGold);

  // The pages, between the top and the tab bar.
  Object& pages = ui_node(o, "pages", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {1080, 1200});
  // The order here sets the tab numbers: 0 for home, 1 for top, 2 for theme, as passed to
  // tab_button below. The pages stay hidden until a tab is chosen.
  for (auto [name, build] :
       {std::pair{"home", &home_page}, std::pair{"top", &top_page}, std::pair{"theme", &theme_page}}) {
    Object& page = ui_node(pages, std::string("tab_") + name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1200});
    build(page, h);
    page.set_active(false);
    h.tabPage.push_back(&page);
  }

  // The tab bar along the bottom, with the highlight behind the current tab.
  Object& bar = ui_node(o, "tabBar", {0.5f, 0}, {0.5f, 0}, {0, 20}, {1040, 210});
  image(bar, "ui/panel_bottom");
  // Created before the tab buttons so that it is drawn behind their icons and words. It starts at
  // x = 0, the middle tab's place, until it is moved.
  Object& select = ui_node(bar, "imgSelect", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {310, 190});
  image(select, "ui/pill", {1, 1, 1, 0.22f});
  h.imgSelect = &select;
  h.btHome = &tab_button(bar, "btHome", "HOME", "tiles/tab_home", -340, h, 0);
  h.btTop = &tab_button(bar, "btTop", "TOP", "tiles/tab_top", 0, h, 1);
  h.btTheme = &tab_button(bar, "btTheme", "THEMES", "tiles/tab_theme", 340, h, 2);
  return h;
}

}  // namespace pairfall
