// The observable state of the app as one line of JSON, for the headless driver and browser tests.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "rules/gctr.h"
#include "rules/item_table.h"
#include "rules/sqr.h"
#include "platform/json.h"
#include "platform/render.h"
#include "platform/ads.h"
#include "platform/notifications.h"
#include "platform/social_login.h"
#include "platform/ui.h"
#include "services/reminders.h"
#include "services/playfab_ctr.h"
#include "state/dt.h"
#include "state/fscript.h"
#include "state/lctr.h"
#include "ui/game_app.h"
#include "ui/notice_banner.h"
#include "ui/buttons.h"
#include "ui/pctr.h"
#include "ui/stand_ins.h"
#include "ui/phome.h"

namespace pairfall {

namespace {
// Produces two views of the running game: a typed GameState snapshot, and one JSON string made
// from that snapshot plus direct reads of the statics, the live UI objects and the platform
// services. state_json() calls state() first, opens the root object and passes a single Json
// writer from helper to helper, so the opens and closes must balance across functions. The board,
// items, home and views are written only in the "Game" scene with a GCtr instance. state() only
// reads, but state_json() also clears the game's happened list and moves events_seen_ on, so
// calling it twice gives different answers.
const char* phase_name(GCtr::Phase p) {
  switch (p) {
    case GCtr::Phase::None: return "none";
    case GCtr::Phase::Ready: return "ready";
    case GCtr::Phase::Playing: return "playing";
    case GCtr::Phase::Settling: return "settling";
    case GCtr::Phase::Defeated: return "defeated";
    case GCtr::Phase::Won: return "won";
    case GCtr::Phase::Lost: return "lost";
  }
  // The switch has no default, so a compiler that checks enum switches can point out a phase
  // without a name; a value outside the enum ends here.
  return "none";
}
}  // namespace

namespace {

// A streaming writer that keeps no stack of what is open: its one flag, fresh_, says that the next
// item needs no comma. open() and key() set it, comma() and close() clear it. So open('{'), key a,
// num 1, key b, num 2, close('}') gives {"a":1,"b":2}, with the one comma coming from the second
// key. Nothing checks that brackets match or that a key has a value; callers must pair them.
class Json {
 public:
  std::string str() const { return out_.str(); }
  Json& raw(const std::string& s) {
    out_ << s;
    return *this;
  }
  // The name goes out between the quotes as it is, so it must hold nothing that JSON needs
  // escaped; string() is the one that escapes.
  Json& key(const char* k) {
    comma();
    out_ << '"' << k << "\":";
    // The value belongs right after the colon, so its own comma() call must add nothing.
    fresh_ = true;
    return *this;
  }
  // Adds no quotes of its own: quote() has to return the text with them.
  Json& string(const std::string& s) {
    comma();
    out_ << eng::json::quote(s);
    return *this;
  }
  Json& num(long long v) {
    comma();
    out_ << v;
    return *this;
  }
  // Prints three decimals and trims what is not needed: 1.5 goes from "1.500" to "1.5", 2 from
  // "2.000" to "2".
  Json& real(double v) {
    comma();
    // JSON has no way to write infinity or NaN, so both go out as 0.
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // The three decimals are always there, so the trimming above stops at the point at the latest
    // and 100.000 becomes "100." and then "100", keeping the zeros of the whole part.
    if (s.back() == '.') s.pop_back();
    // A tiny negative such as -0.0004 prints as "-0.000" and is trimmed to "-0".
    if (s == "-0") s = "0";
    out_ << s;
    return *this;
  }
  Json& boolean(bool v) {
    comma();
    out_ << (v ? "true" : "false");
    return *this;
  }
  Json& null() {
    comma();
    out_ << "null";
    return *this;
  }
  // The bracket is itself a value and may need a comma before it, but the first item inside must
  // not have one.
  Json& open(char c) {
    comma();
    out_ << c;
    fresh_ = true;
    return *this;
  }
  Json& close(char c) {
    out_ << c;
    // The closed container now counts as a written value, so whatever follows it gets a comma,
    // even when it was empty.
    fresh_ = false;
    return *this;
  }
  // Keeps a missing list apart from an empty one: a null pointer gives null, an empty vector gives
  // [].
  Json& ints(const std::vector<std::int32_t>* v) {
    if (!v) return null();
    open('[');
    for (auto x : *v) num(x);
    return close(']');
  }
  // Writes x and y only; z is dropped.
  Json& point(eng::Vec3 p) {
    open('[');
    real(p.x);
    real(p.y);
    return close(']');
  }

 private:
  // Must run once before each key and each value; it uses up fresh_, so a second call for the same
  // item would add a stray comma.
  void comma() {
    if (!fresh_) out_ << ',';
    fresh_ = false;
  }
  std::ostringstream out_;
  bool fresh_ = true;
};

// A tile is named by where it is in this board's tile list (a pooled tile may be a stale one).
std::optional<Cell> place_of(const eng::Object* o) {
  if (!o || !GCtr::ins) return std::nullopt;
  const int H = GCtr::ins->_H;
  // The list is laid out in runs of H tiles: with H = 8, entry 19 gives Cell{2, 3}. Only the
  // addresses are compared, so a pointer that is not in the list is never followed.
  for (std::size_t i = 0; i < GCtr::totalBlock.size(); ++i)
    if (GCtr::totalBlock[i] == o) return Cell{static_cast<int>(i) / H, static_cast<int>(i) % H};
  return std::nullopt;
}

// Writes just the value, [c, r] or null, so the caller must write the key first.
void cell_ref(Json& j, const std::optional<Cell>& c) {
  if (c) j.open('[').num(c->c).num(c->r).close(']');
  else j.null();
}

// A missing label and an empty one both read as "".
std::string text_of(eng::Text* t) { return t ? t->text : ""; }

// The text of a child panel while it shows, else null.
void shown_text(Json& j, eng::Object* bt, std::size_t child) {
  eng::Object* c = bt ? bt->child(child) : nullptr;
  // Looks at the panel's own switch and not at its parents, so a panel can be reported while the
  // whole button is hidden.
  if (!c || !c->active_self()) {
    j.null();
    return;
  }
  // The text may sit on the panel or on the panel's first child. If neither has one the result is
  // "", which keeps null for a hidden panel.
  eng::Text* t = c->get<eng::Text>();
  if (!t && c->child(0)) t = c->child(0)->get<eng::Text>();
  j.string(text_of(t));
}

// The three item buttons as the player sees them, and whether a press would do anything now.
void write_items(Json& j, const GCtr& g) {
  // Asked once, so that every item in this state is judged by the same answer.
  const bool video = FScript::video_ready();
  j.key("items").open('[');
  for (std::size_t k = 0; k < items::kItems; ++k) {
    const items::ItemKind& item = items::item_table()[k];
    // item.bt is a pointer to a member of GCtr: the table says which field holds this item's
    // button.
    eng::Object* bt = g.*item.bt;
    j.open('{');
    j.key("name").string(item.name);
    // The index in sprIconBt of the texture the button shows now. It stays -1 without a button, a
    // RawImage or a match, and the last match wins if a texture is listed twice.
    int icon = -1;
    if (auto* raw = bt ? bt->get<eng::RawImage>() : nullptr)
      for (std::size_t i = 0; i < g.sprIconBt.size(); ++i)
        if (g.sprIconBt[i] == raw->texture) icon = static_cast<int>(i);
    j.key("icon").num(icon);
    j.key("price");
    // The panels are found by position: children 0, 1 and 2 of the button are price, count and
    // lock, so reordering them in the scene would mix up these keys.
    shown_text(j, bt, 0);
    j.key("count");
    shown_text(j, bt, 1);
    j.key("lock");
    shown_text(j, bt, 2);
    j.key("badge").string(GCtr::badge_name(g.shown_badges[k]));
    // Where the button is drawn (pixels, y down), for front-end tests that press as a finger does.
    eng::UiLayout l;
    j.key("at");
    if (bt && bt->active_in_hierarchy() && eng::ui_layout(*bt, l)) {
      const eng::Vec2 c = l.screen_rect.centre();
      // Layout has y up and the output y down: on a screen 1000 pixels high, y = 300 goes out as
      // 700.
      j.open('[').real(c.x).real(static_cast<float>(bt->engine().screen_height) - c.y).close(']');
    } else {
      j.null();
    }
    // Each condition must hold. A ready video stands in only for being able to afford the item, so
    // a locked item stays false even when a video is loaded.
    j.key("acts").boolean(items::unlocked(k) && g.timeGo && !GCtr::lockClickBlock && !PCtr::gamePause &&
                          (items::affordable(k) || video));
    j.close('}');
  }
  j.close(']');
}

void write_home(Json& j) {
  PHome* h = PHome::ins;
  j.key("home").open('{');
  // Without a home screen object, this flag is the only key written. With one, the rest follows
  // even while it is hidden, so readers should look here first.
  const bool active = h && h->object().active_in_hierarchy();
  j.key("active").boolean(active);
  if (h) {
    j.key("tab").num(h->nTab);
    j.key("level").string(text_of(h->txLvl));
    j.key("gold").string(text_of(h->txGold));
    j.key("gift").string(text_of(h->txValue));
    j.key("giftFill").real(h->imgValue ? h->imgValue->fill_amount : 0);
    j.key("lockButton").boolean(h->lockButton);
    j.key("theme").num(DT::ID_THEME);
    j.key("themesOpen").open('[');
    for (std::size_t t = 0; t < h->btSelect.size(); ++t) {
      // The first child of a theme's button is its lock; a theme counts as open when the lock is
      // absent or switched off.
      eng::Object* lock = h->btSelect[t]->child(0);
      j.boolean(!(lock && lock->active_self()));
    }
    j.close(']');
    j.key("leaderboard").boolean(h->boxLeaderboard && h->boxLeaderboard->active_self());
    j.key("loginButton").boolean(h->btfacebook2 && h->btfacebook2->active_self());
    j.key("lastGift").num(h->last_draw);
  }
  j.close('}');
}

// Walks the tree depth first into one flat object that the caller has opened, with paths such as
// "card/title" as keys. The starting object's own text and name are not written.
void collect_texts(Json& j, const eng::Object& o, const std::string& path) {
  for (std::size_t i = 0;; ++i) {
    const eng::Object* c = o.child(i);
    if (!c) break;
    // Skips everything below a hidden child too, so no text inside a closed panel is listed.
    if (!c->active_self()) continue;
    const std::string p = path.empty() ? c->name() : path + "/" + c->name();
    if (const auto* t = c->get<eng::Text>(); t && !t->text.empty()) j.key(p.c_str()).string(t->text);
    collect_texts(j, *c, p);
  }
}

// Each title on a screen ("title" objects: the game's name, the tabs' and the popups' headings) with its box
// (pixels, y down: left, top, width, height) and its colour (0 to 255), for contrast checks on the pixels.
void collect_titles(Json& j, const eng::Object& o, const std::string& path) {
  // The same walk as collect_texts(), so a title has the same path in both objects.
  for (std::size_t i = 0;; ++i) {
    const eng::Object* c = o.child(i);
    if (!c) break;
    if (!c->active_self()) continue;
    const std::string p = path.empty() ? c->name() : path + "/" + c->name();
    eng::UiLayout l;
    if (const auto* t = c->get<eng::Text>(); t && !t->text.empty() && c->name() == "title" && eng::ui_layout(*c, l)) {
      const float h = static_cast<float>(c->engine().screen_height);
      const eng::Rect& r = l.screen_rect;
      // Colour channels may lie outside 0 to 1, so they are clamped before scaling; 0.5 becomes
      // 127.5 and rounds to 128.
      auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      // The top edge with y down is the height less the rectangle's upper edge: with a height of
      // 1000, y = 700 and h = 100 it is 200.
      j.key(p.c_str()).open('{').key("box").open('[').real(r.x).real(h - r.y - r.h).real(r.w).real(r.h).close(']');
      j.key("colour").open('[').num(byte(t->color.r)).num(byte(t->color.g)).num(byte(t->color.b)).close(']');
      j.close('}');
    }
    collect_titles(j, *c, p);
  }
}

// The settings switches, the language, the login, the leaderboard as the game last read it, and the status
// of the five reminders.
void write_services(Json& j, eng::Platform& p) {
  j.key("settings").open('{');
  // One number holds both switches: 1 is music alone, 2 sound alone, 3 both; any other value reads
  // as both off.
  j.key("music").boolean(DT::MUSIC == 1 || DT::MUSIC == 3);
  j.key("sound").boolean(DT::MUSIC == 2 || DT::MUSIC == 3);
  j.key("language").num(DT::LANGUAGE);
  j.key("colourMarks").boolean(DT::COLOR_MARKS);
  j.key("reducedMotion").boolean(DT::REDUCED_MOTION);
  j.key("largerTiles").boolean(DT::LARGE_TILES);
  j.close('}');
  j.key("login").open('{');
  j.key("USER_LOGIN").boolean(DT::USER_LOGIN);
  j.key("USER_MAIL").string(DT::USER_MAIL);
  j.key("USER_NAME").string(DT::USER_NAME);
  j.key("account").string(playFabCtr::idUserPlayFab);
  j.close('}');
  j.key("online").string(playFabCtr::reach_name());
  j.key("queued").num(playFabCtr::queued());
  // entries holds the data last read and rows, further down, what the labels on the home screen
  // say, so the two can differ.
  j.key("leaderboard").open('{');
  j.key("entries").open('[');
  for (const eng::LeaderboardEntry& e : playFabCtr::last_board) {
    j.open('{');
    j.key("position").num(e.position);
    j.key("name").string(e.display_name);
    j.key("value").num(e.value);
    // The test for an empty id keeps an entry with no account id from counting as the player's own
    // while no account is known.
    j.key("own").boolean(!playFabCtr::idUserPlayFab.empty() && e.account_id == playFabCtr::idUserPlayFab);
    j.close('}');
  }
  j.close(']');
  eng::Object* own = PHome::ins ? PHome::ins->boxInfor2 : nullptr;
  eng::Object* rank = own ? own->child(0) : nullptr;
  j.key("rank").string(text_of(rank ? rank->get<eng::Text>() : nullptr));
  // The rows as the home screen shows them, and how far their column is scrolled (canvas units).
  j.key("rows").open('[');
  if (PHome::ins)
    for (eng::Object* row : PHome::ins->P) {
      // A row's children 0, 1 and 2 are its rank, name and value; a missing one gives "".
      auto child_text = [row](std::size_t i) {
        eng::Object* c = row->child(i);
        return text_of(c ? c->get<eng::Text>() : nullptr);
      };
      j.open('{').key("rank").string(child_text(0)).key("name").string(child_text(1));
      j.key("value").string(child_text(2)).close('}');
    }
  j.close(']');
  const eng::ScrollView* view = PHome::ins ? PHome::ins->rows_view : nullptr;
  j.key("scroll").real(view ? view->offset() : 0);
  j.key("scrollMax").real(view ? view->max_offset() : 0);
  j.close('}');
  // The list stays empty on a platform without a notification service.
  j.key("notifications").open('[');
  if (p.notifications)
    for (int id : {MobileNotificationManager::IDNOTI_01, MobileNotificationManager::IDNOTI_02,
                   MobileNotificationManager::IDNOTI_03, MobileNotificationManager::IDNOTI_04,
                   MobileNotificationManager::IDNOTI_05}) {
      // Indexed by the numeric value of the status, so the order must follow that enum, and a new
      // status needs a name here.
      static const char* const kStatus[] = {"unavailable", "unknown", "scheduled", "delivered"};
      j.open('{').key("id").num(id).key("status").string(kStatus[static_cast<int>(p.notifications->status(id))]);
      j.close('}');
    }
  j.close(']');
}

// Each screen on view (the home screen and every popup): its texts by path and its buttons by name, each
// with whether a press would reach it now.
void write_views(Json& j, const GameApp& app) {
  std::vector<std::pair<std::string, const eng::Object*>> screens;
  // Home is added by its own check here and left out of the slots below, so it cannot appear
  // twice.
  if (PHome::ins && PHome::ins->object().active_in_hierarchy()) screens.emplace_back("Home", &PHome::ins->object());
  for (auto& [name, o] : PCtr::slots())
    if (std::string_view(name) != "Home" && o && o->active_in_hierarchy()) screens.emplace_back(name, o);
  // The game's own stand-ins, above everything while they show.
  for (const char* name : {"Sponsor", "SignIn"}) {
    // The sponsor screen's object has another name than the screen, while the sign-in dialog uses
    // the same one for both. has_current() comes first because current() needs an engine to
    // return.
    const eng::Object* o =
        eng::Engine::has_current()
            ? eng::Engine::current().find(std::string_view(name) == "Sponsor" ? "SponsorBreak" : name)
            : nullptr;
    if (o && o->active_in_hierarchy()) screens.emplace_back(name, o);
  }
  // Collected once and filtered by screen name twice for each screen below.
  const auto buttons = named_buttons();
  j.key("views").open('{');
  for (auto& [name, o] : screens) {
    j.key(name.c_str()).open('{');
    j.key("texts").open('{');
    collect_texts(j, *o, "");
    j.close('}');
    j.key("titles").open('{');
    collect_titles(j, *o, "");
    j.close('}');
    j.key("buttons").open('{');
    // A button that is off view is left out; false means that it is in view but a press would not
    // reach it.
    for (const NamedButton& b : buttons)
      if (b.screen == name && b.object && b.object->active_in_hierarchy())
        j.key(b.name.c_str()).boolean(app.button_takes_press(b.name));
    j.close('}');
    // Where each button is on the screen (pixels, y down), for front-end tests that press as a finger does.
    j.key("at").open('{');
    // A button without a pixel position is skipped, so this object can have fewer keys than
    // "buttons". The position is written without a flip, unlike the one in write_items().
    for (const NamedButton& b : buttons)
      if (b.screen == name && b.object && b.object->active_in_hierarchy())
        if (const auto p = app.button_pixel(b.name)) j.key(b.name.c_str()).open('[').real(p->x).real(p->y).close(']');
    j.close('}');
    j.close('}');
  }
  j.close('}');
}

}  // namespace

GameState GameApp::state() const {
  GameState s;
  s.scene = engine_->scene_name();
  s.frame = engine_->clock().frame;
  s.real_time = engine_->clock().real_time;
  s.time_scale = engine_->clock().time_scale;
  s.popups = PCtr::shown_popups();
  GCtr* g = s.scene == "Game" ? GCtr::ins : nullptr;
  // Outside a game the remaining fields keep their defaults, so in_game tells a reader whether
  // they mean anything.
  if (!g) return s;
  s.in_game = true;
  s.locked = GCtr::lockClickBlock;
  s.popup_paused = PCtr::gamePause;
  // While the board is not on screen, its size and cells keep their defaults.
  if (board_on_screen()) {
    s.board = {g->_W, g->_H};
    s.cells.reserve(GCtr::totalBlock.size());
    for (eng::Object* o : GCtr::totalBlock) {
      // A tile without an SQR is still added, with zeros, so that entry i of cells always matches
      // entry i of totalBlock.
      const SQR* q = GCtr::sqr(o);
      s.cells.push_back({q ? q->type() : 0, q && q->shown(), q ? q->bomb() : 0, q ? q->display_state : 0,
                         eng::world_to_screen(*engine_, o->position())});
    }
  }
  // Tiles are turned into cells here, so the snapshot holds no pointers to them; a tile that is
  // not on this board becomes an empty value.
  s.picked_a = place_of(GCtr::blockA);
  s.picked_b = place_of(GCtr::blockB);
  s.found_a = place_of(GCtr::obAtemp);
  s.found_b = place_of(GCtr::obBtemp);
  s.mask_active = g->MaskTransition && g->MaskTransition->active_in_hierarchy();
  const auto* mask = g->MaskTransition ? g->MaskTransition->get<eng::Image>() : nullptr;
  // Without a mask image the radius reads as 1.
  s.mask_radius = mask ? mask->get_float("Radius") : 1;
  s.accepts_taps = accepts_taps();
  return s;
}

// sounds is optional: with a null pointer the "sounds" array is still written, but empty.
std::string GameApp::state_json(const std::vector<std::string>* sounds) {
  const GameState s = state();
  Json j;
  j.open('{');
  j.key("scene").string(s.scene);
  j.key("frame").num(static_cast<long long>(s.frame));
  j.key("realTime").real(s.real_time);
  j.key("timeScale").real(s.time_scale);
  for (const auto& f : DT::state_fields()) {
    j.key(f.name);
    // The fields are tested as a number, then a flag, and whatever is left is taken as a string.
    // Another type added to the variant needs its own branch, or std::get throws.
    if (const auto* n = std::get_if<std::int64_t>(&f.value)) j.num(*n);
    else if (const auto* b = std::get_if<bool>(&f.value)) j.boolean(*b);
    else j.string(std::get<std::string>(f.value));
  }
  j.key("CM").num(LCtr::CM);
  j.key("CONNECT").boolean(LCtr::CONNECT);
  j.key("settled").boolean(settled());
  if (LCtr::ins && engine_->scene_name() == "Loading") j.key("progress").num(LCtr::ins->n);

  // The same test as in state(), so g is set exactly when s.in_game is true and the board fields
  // of s have been filled.
  GCtr* g = engine_->scene_name() == "Game" ? GCtr::ins : nullptr;
  if (g) {
    j.key("_W").num(g->_W);
    j.key("_H").num(g->_H);
    // These lists may be unset, in which case ints() writes null.
    j.key("_AlignDir").ints(g->_AlignDir.get());
    j.key("_AlignTurn").ints(g->_AlignTurn.get());
    j.key("alignNArr").num(g->alignNArr);
    j.key("alignNTurn").num(g->alignNTurn);
    j.key("_Numbomb").num(g->_Numbomb);
    // ints() takes a pointer, so the result is kept in a local that lives until it has been
    // written.
    const auto bombs = g->turn_bombs();
    j.key("_Turnbomb").ints(&bombs);
    j.key("_Gold").num(g->_Gold);
    j.key("_MaxNumImg").num(g->_MaxNumImg);
    j.key("_GroupImg").num(g->_GroupImg);
    j.key("_TimePlay").ints(g->_TimePlay.get());
    j.key("_LvUnlockItem")
        .open('[')
        .num(g->_LvUnlockItem[0])
        .num(g->_LvUnlockItem[1])
        .num(g->_LvUnlockItem[2])
        .close(']');
    j.key("_PriceItem").open('[').num(g->_PriceItem[0]).num(g->_PriceItem[1]).num(g->_PriceItem[2]).close(']');
    j.key("levels").num(static_cast<long long>(GCtr::_strLevel.size()));
    j.key("timeGo").boolean(g->timeGo);
    j.key("clockRunning").boolean(g->tPlay.running());
    j.key("typeDead").num(GCtr::typeDead);
    j.key("goldPlus").num(GCtr::goldPlus);
    j.key("autoHintLv1").num(g->autoHintLv1);
    j.key("lockClickBlock").boolean(s.locked);
    j.key("gamePause").boolean(s.popup_paused);
    j.key("autoSetting").boolean(GCtr::autoSetting);
    j.key("phase").string(phase_name(GCtr::phase));
    j.key("typeVideo").num(GCtr::typeVideo);
    j.key("typeAdsFull").num(GCtr::typeAdsFull);

    j.key("board").open('{');
    j.key("w").num(s.board.w).key("h").num(s.board.h);
    j.key("cells").open('[');
    // Cells keep the order of totalBlock, so a reader finds the tile named [c, r] at index c * h +
    // r: with h = 8, [2, 3] is entry 19.
    for (const CellView& c : s.cells) {
      j.open('{');
      j.key("type").num(c.type);
      j.key("shown").boolean(c.shown);
      j.key("bomb").num(c.bomb);
      j.key("state").num(c.state);
      j.key("px").open('[').real(c.px.x).real(c.px.y).close(']');
      j.close('}');
    }
    j.close(']');
    j.close('}');
    j.key("blockA");
    cell_ref(j, s.picked_a);
    j.key("blockB");
    cell_ref(j, s.picked_b);
    j.key("obAtemp");
    cell_ref(j, s.found_a);
    j.key("obBtemp");
    cell_ref(j, s.found_b);
    // A pair that the path finder joins now, for bots and front-end tests; not what the game shows.
    j.key("joinable");
    if (const auto p = hint_pair())
      j.open('[').open('[').num(p->a.c).num(p->a.r).close(']').open('[').num(p->b.c).num(p->b.r).close(']').close(']');
    else j.null();

    j.key("line").open('{');
    // The points are written whether or not the line is active, so a hidden line can still list
    // some; read active first.
    const bool line_on = g->LineTemp && g->LineTemp->active_in_hierarchy();
    j.key("active").boolean(line_on);
    j.key("points").open('[');
    if (auto* lr = g->LineTemp ? g->LineTemp->get<eng::LineRenderer>() : nullptr)
      for (auto& p : lr->points) j.point(p);
    j.close(']');
    j.close('}');

    j.key("time_text").string(text_of(g->txTime));
    j.key("level_text").string(text_of(g->txLevel));
    j.key("gold_text").string(text_of(g->txGold));
    j.key("notice").open('{');
    auto* banner = g->boxNoti ? g->boxNoti->get<NoticeBanner>() : nullptr;
    eng::Text* nt = g->boxNoti && g->boxNoti->child(0) ? g->boxNoti->child(0)->get<eng::Text>() : nullptr;
    // shown_at starts at -1 and is set each time the banner is enabled, so this means it has been
    // shown at least once. The text and time stay after it hides, and "at" tells two shows of the
    // same text apart. Before the first show only a null text is written.
    if (banner && banner->shown_at >= 0) {
      j.key("text").string(text_of(nt));
      j.key("at").real(banner->shown_at);
      j.key("visible").boolean(g->boxNoti->active_in_hierarchy());
    } else {
      j.key("text").null();
    }
    j.close('}');
    j.key("mask").open('{');
    j.key("active").boolean(s.mask_active);
    j.key("radius").real(s.mask_radius);
    j.close('}');
    // Removals, shuffles and notices since the previous state.
    j.key("happened").open('[');
    for (const std::string& h : g->happened) j.string(h);
    j.close(']');
    // Emptied once written, so a second reader calling in between would take entries from the
    // first.
    g->happened.clear();
  }
  j.key("popups").open('[');
  for (auto& p : s.popups) j.string(p);
  j.close(']');
  // The home screen is reported with the game scene's other parts; in other scenes these keys are
  // absent.
  if (g) {
    write_items(j, *g);
    write_home(j);
    write_views(j, *this);
  }
  j.key("video").open('{');
  // The platform may have no video service, and both flags are then false.
  const eng::RewardedVideo* v = engine_->platform().videos;
  j.key("ready").boolean(v && v->is_loaded());
  j.key("showing").boolean(v && v->showing());
  j.close('}');
  write_services(j, engine_->platform());
  // The game's own sign-in dialog (front ends without a social login) is up.
  j.key("signIn").boolean(sign_in_ && sign_in_->open());
  j.key("openedUrl");
  if (FScript::opened_url.empty()) j.null();
  else j.string(FScript::opened_url);
  // Keyboard play: where the keys act while that is shown, and what the game has said since the last state.
  j.key("cursor");
  cell_ref(j, input_->cursor());
  j.key("focus");
  if (const auto f = input_->focus()) j.string(*f);
  else j.null();
  j.key("spoken").open('[');
  for (const std::string& cue : spoken_->take_for_state()) j.string(cue);
  j.close(']');
  j.key("events").open('[');
  // A log shorter than the count has been started afresh. Without this, with 12 seen and 3 now
  // logged, those 3 would not be sent.
  if (events_seen_ > FScript::events_logged.size()) events_seen_ = 0;
  // The index is a member, so the next call goes on from here: with 5 seen and 8 logged, entries
  // 5, 6 and 7 go out and it ends at 8.
  for (; events_seen_ < FScript::events_logged.size(); ++events_seen_) j.string(FScript::events_logged[events_seen_]);
  j.close(']');
  j.key("sounds").open('[');
  if (sounds)
    for (auto& name : *sounds) j.string(name);
  j.close(']');
  j.close('}');
  return j.str();
}

}  // namespace pairfall
