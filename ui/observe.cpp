// The observable state of the app as one line of JSON, for the headless driver and browser tests.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/render.h"
#include "state/dt.h"
#include "state/lctr.h"
#include "ui/game_app.h"
#include "ui/notice_banner.h"
#include "ui/pctr.h"

namespace pairfall {

namespace {

class Json {
 public:
  std::string str() const { return out_.str(); }
  Json& raw(const std::string& s) {
    out_ << s;
    return *this;
  }
  Json& key(const char* k) {
    comma();
    out_ << '"' << k << "\":";
    fresh_ = true;
    return *this;
  }
  Json& string(const std::string& s) {
    comma();
    out_ << '"';
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') out_ << '\\' << c;
      else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out_ << buf;
      } else out_ << c;
    }
    out_ << '"';
    return *this;
  }
  Json& num(long long v) {
    comma();
    out_ << v;
    return *this;
  }
  Json& real(double v) {
    comma();
    if (!std::isfinite(v)) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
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
  Json& open(char c) {
    comma();
    out_ << c;
    fresh_ = true;
    return *this;
  }
  Json& close(char c) {
    out_ << c;
    fresh_ = false;
    return *this;
  }
  Json& ints(const std::vector<std::int32_t>* v) {
    if (!v) return null();
    open('[');
    for (auto x : *v) num(x);
    return close(']');
  }
  Json& point(eng::Vec3 p) {
    open('[');
    real(p.x);
    real(p.y);
    return close(']');
  }

 private:
  void comma() {
    if (!fresh_) out_ << ',';
    fresh_ = false;
  }
  std::ostringstream out_;
  bool fresh_ = true;
};

void cell_ref(Json& j, eng::Object* o) {
  if (!o || !GCtr::ins) {
    j.null();
    return;
  }
  // A reference is shown by where it is in this board's tile list (a pooled tile may be a stale one).
  const int H = GCtr::ins->_H;
  for (std::size_t i = 0; i < GCtr::totalBlock.size(); ++i)
    if (GCtr::totalBlock[i] == o) {
      j.open('[').num(static_cast<long long>(i) / H).num(static_cast<long long>(i) % H).close(']');
      return;
    }
  j.null();
}

std::string text_of(eng::Text* t) { return t ? t->text : ""; }

}  // namespace

std::string GameApp::state_json(const std::vector<std::string>* sounds) {
  Json j;
  j.open('{');
  j.key("scene").string(engine_->scene_name());
  j.key("frame").num(static_cast<long long>(engine_->clock().frame));
  j.key("realTime").real(engine_->clock().real_time);
  j.key("timeScale").real(engine_->clock().time_scale);
  for (const auto& f : DT::state_fields()) {
    j.key(f.name);
    if (const auto* n = std::get_if<std::int64_t>(&f.value)) j.num(*n);
    else if (const auto* b = std::get_if<bool>(&f.value)) j.boolean(*b);
    else j.string(std::get<std::string>(f.value));
  }
  j.key("CM").num(LCtr::CM);
  j.key("CONNECT").boolean(LCtr::CONNECT);
  if (LCtr::ins && engine_->scene_name() == "Loading") j.key("progress").num(LCtr::ins->n);

  GCtr* g = engine_->scene_name() == "Game" ? GCtr::ins : nullptr;
  if (g) {
    j.key("_W").num(g->_W);
    j.key("_H").num(g->_H);
    j.key("_AlignDir").ints(g->_AlignDir.get());
    j.key("_AlignTurn").ints(g->_AlignTurn.get());
    j.key("alignNArr").num(g->alignNArr);
    j.key("alignNTurn").num(g->alignNTurn);
    j.key("_Numbomb").num(g->_Numbomb);
    const auto bombs = g->turn_bombs();
    j.key("_Turnbomb").ints(&bombs);
    j.key("_Gold").num(g->_Gold);
    j.key("_MaxNumImg").num(g->_MaxNumImg);
    j.key("_GroupImg").num(g->_GroupImg);
    j.key("_TimePlay").ints(g->_TimePlay.get());
    j.key("_LvUnlockItem").open('[').num(g->_LvUnlockItem[0]).num(g->_LvUnlockItem[1]).num(g->_LvUnlockItem[2]).close(']');
    j.key("_PriceItem").open('[').num(g->_PriceItem[0]).num(g->_PriceItem[1]).num(g->_PriceItem[2]).close(']');
    j.key("levels").num(static_cast<long long>(GCtr::_strLevel.size()));
    j.key("timeGo").boolean(g->timeGo);
    j.key("clockRunning").boolean(g->tPlay.running());
    j.key("typeDead").num(GCtr::typeDead);
    j.key("goldPlus").num(GCtr::goldPlus);
    j.key("autoHintLv1").num(g->autoHintLv1);
    j.key("lockClickBlock").boolean(GCtr::lockClickBlock);
    j.key("gamePause").boolean(PCtr::gamePause);
    j.key("autoSetting").boolean(GCtr::autoSetting);

    j.key("board").open('{');
    const bool on_screen = g->boxBlock && g->boxBlock->active_in_hierarchy() && !GCtr::totalBlock.empty();
    j.key("w").num(on_screen ? g->_W : 0).key("h").num(on_screen ? g->_H : 0);
    j.key("cells").open('[');
    if (on_screen)
      for (eng::Object* o : GCtr::totalBlock) {
        SQR* s = GCtr::sqr(o);
        j.open('{');
        j.key("type").num(s ? s->type() : 0);
        j.key("shown").boolean(s && s->shown());
        j.key("bomb").num(s ? s->bomb() : 0);
        j.key("state").num(s ? s->display_state : 0);
        const eng::Vec2 px = eng::world_to_screen(*engine_, o->position());
        j.key("px").open('[').real(px.x).real(px.y).close(']');
        j.close('}');
      }
    j.close(']');
    j.close('}');
    j.key("blockA");
    cell_ref(j, GCtr::blockA);
    j.key("blockB");
    cell_ref(j, GCtr::blockB);
    j.key("obAtemp");
    cell_ref(j, GCtr::obAtemp);
    j.key("obBtemp");
    cell_ref(j, GCtr::obBtemp);

    j.key("line").open('{');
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
    if (banner && banner->shown_at >= 0) {
      j.key("text").string(text_of(nt));
      j.key("at").real(banner->shown_at);
      j.key("visible").boolean(g->boxNoti->active_in_hierarchy());
    } else {
      j.key("text").null();
    }
    j.close('}');
    j.key("mask").open('{');
    auto* mask = g->MaskTransition ? g->MaskTransition->get<eng::Image>() : nullptr;
    j.key("active").boolean(g->MaskTransition && g->MaskTransition->active_in_hierarchy());
    j.key("radius").real(mask ? mask->get_float("Radius") : 1);
    j.close('}');
  }
  j.key("popups").open('[');
  for (auto& p : PCtr::shown_popups()) j.string(p);
  j.close(']');
  j.key("sounds").open('[');
  if (sounds)
    for (auto& s : *sounds) j.string(s);
  j.close(']');
  j.close('}');
  return j.str();
}

}  // namespace pairfall
