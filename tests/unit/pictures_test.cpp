// Pictures by address: the configuration the pages get, the pictures put back into what they send, and the
// bytes the pages' scheme serves.
#include "lib/pictures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "lib/base64.hpp"
#include "lib/config_commands.hpp"
#include "lib/config_store.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> raw(n);
  for (std::size_t i = 0; i < n; ++i) raw[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return raw;
}

Snippet image(std::string id, std::string content) {
  Snippet s;
  s.id = std::move(id);
  s.name = s.id;
  s.content_type = "image";
  s.content = std::move(content);
  return s;
}

// Every field set, so that a field the pages' copy forgot shows.
AppConfig config_with_pictures() {
  AppConfig c = default_config();
  c.custom_theme = ThemeColors{"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8"};
  c.saved_themes = std::vector<SavedTheme>{{"t", "T", *c.custom_theme, true}};
  c.page_hotkeys = std::map<std::string, std::string>{{"p", "Ctrl+1"}};
  c.pin_enabled = true;
  c.analytics_enabled = false;
  c.last_ping_date = "2026-01-01";
  c.personas_selected = std::vector<std::string>{"dev"};
  c.usage_tracking_enabled = true;
  c.onboarding_completed = true;
  Page p;
  p.id = "p";
  p.name = "Pictures";
  p.color = "#fff";
  p.emoji = "x";
  p.kind = "snippets";
  p.clipboard_config = ClipboardConfig{};
  p.snippets.push_back(image("big-png", "data:image/png;base64," + base64_encode(bytes_of(40000, 1))));
  p.snippets.push_back(image("small", "data:image/png;base64," + base64_encode(bytes_of(100, 2))));
  p.snippets.push_back(image("big-jpeg", "data:image/jpeg;base64," + base64_encode(bytes_of(30000, 3))));
  Snippet text;
  text.id = "text";
  text.name = "Text";
  text.content = "data:image/png;base64," + base64_encode(bytes_of(40000, 1));  // a text that looks like one
  text.col = 3;
  text.imported = true;
  p.snippets.push_back(text);
  c.pages.push_back(p);
  return c;
}

TEST(Pictures, GoToThePagesByAddressAndComeBackWhole) {
  const AppConfig held = config_with_pictures();
  AppConfig sent = config_for_pages(held);
  const auto& s = sent.pages[0].snippets;
  EXPECT_THAT(s[0].content, StartsWith("kestrova-app://localhost/picture/0-0/"));
  EXPECT_THAT(s[2].content, StartsWith("kestrova-app://localhost/picture/0-2/"));
  EXPECT_EQ(s[1], held.pages[0].snippets[1]);  // short: stays in its snippet
  EXPECT_EQ(s[3], held.pages[0].snippets[3]);  // not an image snippet
  EXPECT_LT(to_compact_json(sent).size(), held.pages[0].snippets[3].content.size() + 2000);

  // Everything else as it was; and a page that moved the picture to another page still gets it back.
  AppConfig back = sent;
  ASSERT_TRUE(restore_pictures(back, held).has_value());
  EXPECT_EQ(back, held);
  AppConfig moved = sent;
  Page other;
  other.id = "q";
  other.name = "Other";
  other.snippets.push_back(moved.pages[0].snippets[2]);
  moved.pages.insert(moved.pages.begin(), other);
  ASSERT_TRUE(restore_pictures(moved, held).has_value());
  EXPECT_EQ(moved.pages[0].snippets[0].content, held.pages[0].snippets[2].content);

  // One the core does not hold (changed since, or made up) is refused by name.
  for (const std::string& address : {std::string(kPictureAddressStart) + "0-0/00000000000000000000000000000000",
                                    std::string(kPictureAddressStart) + "x", std::string(kPictureAddressStart)}) {
    AppConfig unknown = sent;
    unknown.pages[0].snippets[0].content = address;
    auto restored = restore_pictures(unknown, held);
    ASSERT_FALSE(restored.has_value()) << address;
    EXPECT_THAT(restored.error(), HasSubstr("\"big-png\""));
  }
}

TEST(Pictures, AreServedAsTheirBytes) {
  const AppConfig held = config_with_pictures();
  const AppConfig sent = config_for_pages(held);
  auto path_of = [&](std::size_t i) {
    return std::string(kPicturePathStart) + sent.pages[0].snippets[i].content.substr(kPictureAddressStart.size());
  };
  auto png = picture_at(held, path_of(0));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->mime, "image/png");
  EXPECT_EQ(png->bytes, bytes_of(40000, 1));
  auto jpeg = picture_at(held, path_of(2));
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->mime, "image/jpeg");
  EXPECT_EQ(jpeg->bytes, bytes_of(30000, 3));
  EXPECT_FALSE(picture_at(held, "/picture/0-0/ffffffffffffffffffffffffffffffff").has_value());
  EXPECT_FALSE(picture_at(held, "/index.html").has_value());
  AppConfig changed = held;
  changed.pages[0].snippets[0].content = "data:image/png;base64," + base64_encode(bytes_of(40000, 9));
  EXPECT_FALSE(picture_at(changed, path_of(0)).has_value());
}

TEST(Pictures, ASaveFromAPageWritesThePicturesAndSendsTheirAddresses) {
  testing::TempConfigHome home("pictures");
  const AppConfig held = config_with_pictures();
  testing::FakeApp app(held);
  States& s = app.states();
  AppConfig from_page = get_config(*s.config);
  from_page.pages[0].name = "Renamed";
  ASSERT_TRUE(save_config_cmd(from_page, *s.config, *s.clipboard, app).has_value());

  AppConfig expected = held;
  expected.pages[0].name = "Renamed";
  EXPECT_EQ(s.config->config.copy(), expected);
  EXPECT_EQ(parse_config_text(testing::read_file(config_dir() / "config.json")), expected);
  std::string changed;
  for (const auto& e : app.emitted())
    if (e.event == "config-changed") changed = e.payload;
  EXPECT_EQ(changed, to_compact_json(config_for_pages(expected)));

  // A save naming a picture the core does not hold changes nothing.
  AppConfig stale = from_page;
  stale.pages[0].snippets[0].content = std::string(kPictureAddressStart) + "0-0/00000000000000000000000000000000";
  auto refused = save_config_cmd(stale, *s.config, *s.clipboard, app);
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error(), StartsWith("Not saved: "));
  EXPECT_EQ(s.config->config.copy(), expected);
  EXPECT_EQ(parse_config_text(testing::read_file(config_dir() / "config.json")), expected);
}

}  // namespace
}  // namespace kestrova
