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

std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

AppConfig one_picture(std::string content) {
  AppConfig c = default_config();
  Page p;
  p.id = "p";
  p.name = "P";
  p.snippets.push_back(image("pic", std::move(content)));
  c.pages.push_back(p);
  return c;
}

// The configuration as the core holds it after a load: its pictures held.
AppConfig held_form(AppConfig c) {
  hold_pictures(c);
  return c;
}

TEST(Pictures, GoToThePagesByAddressAndComeBackWhole) {
  const AppConfig original = config_with_pictures();
  for (const bool holding : {false, true}) {
    SCOPED_TRACE(holding ? "held" : "as text");
    const AppConfig held = holding ? held_form(original) : original;
    AppConfig sent = config_for_pages(held);
    EXPECT_EQ(sent, config_for_pages(original));
    const auto& s = sent.pages[0].snippets;
    EXPECT_THAT(s[0].content, StartsWith("kestrova-app://localhost/picture/0-0/"));
    EXPECT_THAT(s[2].content, StartsWith("kestrova-app://localhost/picture/0-2/"));
    EXPECT_EQ(s[1], original.pages[0].snippets[1]);  // short: stays in its snippet
    EXPECT_EQ(s[3], original.pages[0].snippets[3]);  // not an image snippet
    EXPECT_LT(to_compact_json(sent).size(), original.pages[0].snippets[3].content.size() + 2000);

    // Everything else as it was, the held picture itself rather than a copy; and a page that moved the picture
    // to another page still gets it back.
    AppConfig back = sent;
    ASSERT_TRUE(restore_pictures(back, held).has_value());
    EXPECT_EQ(back, held);
    EXPECT_EQ(to_indented_json(back), to_indented_json(original));
    EXPECT_EQ(back.pages[0].snippets[0].picture.held, held.pages[0].snippets[0].picture.held);
    AppConfig moved = sent;
    Page other;
    other.id = "q";
    other.name = "Other";
    other.snippets.push_back(moved.pages[0].snippets[2]);
    moved.pages.insert(moved.pages.begin(), other);
    ASSERT_TRUE(restore_pictures(moved, held).has_value());
    EXPECT_EQ(to_compact_json(moved.pages[0].snippets[0]), to_compact_json(original.pages[0].snippets[2]));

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
}

TEST(Pictures, AreHeldOnceAndWrittenOutByteForByteAsTheyCame) {
  const std::string png = base64_encode(bytes_of(40000, 1));
  struct Case {
    const char* what;
    std::string content;
    bool decoded;  // held as its bytes rather than its text
  };
  const std::vector<Case> cases = {
      {"a pasted picture", "data:image/png;base64," + png, true},
      {"parameters before base64", "data:image/jpeg;name=a b.jpg;base64," + png, true},
      {"unpadded", "data:image/png;base64," + png.substr(0, png.size() - 1), false},
      {"bits past the last byte", "data:image/png;base64," + png.substr(0, png.size() - 2) + "B=", false},
      {"line breaks in the base64", "data:image/png;base64," + png.substr(0, 76) + "\r\n" + png.substr(76), false},
      {"written in capitals", "DATA:IMAGE/PNG;BASE64," + png, false},
      {"not base64", "data:image/svg+xml;utf8,<svg xmlns=\"x\">" + std::string(20000, ' ') + "</svg>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AppConfig original = one_picture(c.content);
    const AppConfig held = held_form(original);
    const Snippet& snippet = held.pages[0].snippets[0];
    ASSERT_TRUE(snippet.picture);
    EXPECT_THAT(snippet.content, ::testing::IsEmpty());
    EXPECT_EQ(snippet.picture.held->text(), c.content);

    // The save's text, whole and in pieces as it goes to the file, and the pages' copy: as from the text.
    EXPECT_EQ(to_indented_json(held), to_indented_json(original));
    EXPECT_EQ(to_compact_json(held), to_compact_json(original));
    std::string streamed;
    write_indented_json(held, [&](std::string_view piece) { streamed.append(piece); });
    EXPECT_EQ(streamed, to_indented_json(original));
    EXPECT_EQ(parse_config_text(streamed), original);
    const AppConfig sent = config_for_pages(held);
    ASSERT_EQ(sent, config_for_pages(original));

    // Served as from the text; a decoded picture's own bytes each time, no copy made for an answer.
    const std::string path =
        std::string(kPicturePathStart) + sent.pages[0].snippets[0].content.substr(kPictureAddressStart.size());
    const auto served = picture_at(held, path);
    const auto from_text = picture_at(original, path);
    ASSERT_EQ(served.has_value(), from_text.has_value());
    if (!served) continue;
    EXPECT_EQ(served->mime, from_text->mime);
    EXPECT_EQ(text_of(served->bytes), text_of(from_text->bytes));
    EXPECT_EQ(picture_at(held, path)->bytes.data() == served->bytes.data(), c.decoded);
  }
  // What an export writes of a served picture (its type and bytes as a data address) is the picture pasted.
  const AppConfig held = held_form(one_picture(cases[0].content));
  const auto served = picture_at(held, std::string(kPicturePathStart) + config_for_pages(held)
                                                                          .pages[0]
                                                                          .snippets[0]
                                                                          .content.substr(kPictureAddressStart.size()));
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ("data:" + served->mime + ";base64," + base64_encode(served->bytes), cases[0].content);
}

TEST(Pictures, AreServedAsTheirBytes) {
  const AppConfig held = held_form(config_with_pictures());
  const AppConfig sent = config_for_pages(held);
  auto path_of = [&](std::size_t i) {
    return std::string(kPicturePathStart) + sent.pages[0].snippets[i].content.substr(kPictureAddressStart.size());
  };
  auto png = picture_at(held, path_of(0));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->mime, "image/png");
  EXPECT_EQ(text_of(png->bytes), text_of(bytes_of(40000, 1)));
  auto jpeg = picture_at(held, path_of(2));
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->mime, "image/jpeg");
  EXPECT_EQ(text_of(jpeg->bytes), text_of(bytes_of(30000, 3)));
  EXPECT_FALSE(picture_at(held, "/picture/0-0/ffffffffffffffffffffffffffffffff").has_value());
  EXPECT_FALSE(picture_at(held, "/index.html").has_value());
  AppConfig changed = held;
  changed.pages[0].snippets[0] = image("big-png", "data:image/png;base64," + base64_encode(bytes_of(40000, 9)));
  EXPECT_FALSE(picture_at(changed, path_of(0)).has_value());
  EXPECT_FALSE(picture_at(held_form(changed), path_of(0)).has_value());
}

TEST(Pictures, ALoadHoldsThemAndASaveWritesTheFileAsItWas) {
  testing::TempConfigHome home("pictures-load");
  const std::string text = to_indented_json(config_with_pictures());
  testing::write_file(config_dir() / "config.json", text);
  const AppConfig loaded = load_config();
  EXPECT_TRUE(loaded.pages[0].snippets[0].picture);
  EXPECT_TRUE(loaded.pages[0].snippets[2].picture);
  EXPECT_FALSE(loaded.pages[0].snippets[1].picture);  // short
  EXPECT_FALSE(loaded.pages[0].snippets[3].picture);  // a text
  ASSERT_TRUE(save_config_file(loaded).has_value());
  EXPECT_EQ(testing::read_file(config_dir() / "config.json"), text);
}

TEST(Pictures, ASaveFromAPageWritesThePicturesAndSendsTheirAddresses) {
  testing::TempConfigHome home("pictures");
  const AppConfig original = config_with_pictures();
  testing::FakeApp app(held_form(original));
  States& s = app.states();
  const auto held_before = s.config->config.with([](const AppConfig& c) { return c.pages[0].snippets[0].picture; });
  AppConfig from_page = get_config(*s.config);
  from_page.pages[0].name = "Renamed";
  // A picture pasted in the window comes whole, and is held from then on like the others.
  const std::string pasted = "data:image/gif;base64," + base64_encode(bytes_of(20000, 5));
  from_page.pages[0].snippets.push_back(image("pasted", pasted));
  ASSERT_TRUE(save_config_cmd(from_page, *s.config, *s.clipboard, app).has_value());

  AppConfig expected = original;
  expected.pages[0].name = "Renamed";
  expected.pages[0].snippets.push_back(image("pasted", pasted));
  const AppConfig now = s.config->config.copy();
  EXPECT_EQ(to_indented_json(now), to_indented_json(expected));
  EXPECT_EQ(testing::read_file(config_dir() / "config.json"), to_indented_json(expected));
  EXPECT_EQ(now.pages[0].snippets[0].picture, held_before);
  EXPECT_EQ(now.pages[0].snippets[0].picture.held, held_before.held);  // the same picture, not a copy
  EXPECT_TRUE(now.pages[0].snippets[4].picture);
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
  EXPECT_EQ(to_indented_json(s.config->config.copy()), to_indented_json(expected));
  EXPECT_EQ(testing::read_file(config_dir() / "config.json"), to_indented_json(expected));
}

}  // namespace
}  // namespace kestrova
