// The self-update: versions, the manifest, and checking, downloading and installing against a fake HTTP
// client and a program file in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "lib/updater.hpp"
#include "temp_folder.hpp"
#include "test_signer.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::b64;
using testing::TestSigner;

TEST(UpdateVersions, ComparesBySemanticVersionPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"0.3.3", "0.3.2", 1},       {"0.4.0", "0.3.9", 1},          {"1.0.0", "0.99.99", 1},
      {"0.3.10", "0.3.9", 1},      {"0.3.2", "0.3.2", 0},          {"v0.3.2", "0.3.2", 0},
      {"0.3.2+build.7", "0.3.2", 0}, {"0.3.2-beta.1", "0.3.2", -1}, {"0.3.3-rc.1", "0.3.2", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0-rc.1", "1.0.0-beta.11", 1}, {"0.3.1", "0.3.2", -1},
  };
  for (const Case& c : cases) {
    auto a = parse_semantic_version(c.a), b = parse_semantic_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    int r = compare_versions(*a, *b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "a.b.c", " 1.2.3"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& platform = std::string(update_platform())) {
  return R"({"version": ")" + version + R"(", "notes": "Fixes", "platforms": {")" + platform + R"(": {"url": ")" + url +
         R"(", "signature": ")" + signature + R"("}}})";
}

// The trusted comment of a release, as the maker signs it.
std::string release_comment(const std::string& version = "0.4.0", const std::string& platform = "linux-x86_64") {
  return "timestamp:1 file:kestrova version:" + version + " platform:" + platform;
}

TEST(UpdateManifest, ReadsThisPlatformsEntryAndRefusesWhatItCannotUse) {
  TestSigner signer;
  const std::string sig = b64(signer.sign("package"));
  auto good = parse_update_manifest(manifest("0.4.0", "https://updates.example/kestrova", sig), "linux-x86_64");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->version, "0.4.0");
  EXPECT_EQ(good->url, "https://updates.example/kestrova");
  EXPECT_EQ(good->signature, sig);

  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"not json", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"platforms": {}})", "no version"},
      {manifest("0.4", "https://u/k", sig), "not a semantic version"},
      {R"({"version": "0.4.0"})", "no platforms"},
      {manifest("0.4.0", "https://u/k", sig, "windows-x86_64"), "offers nothing for linux-x86_64"},
      {R"({"version": "0.4.0", "platforms": {"linux-x86_64": {"url": "https://u/k"}}})", "lacks url or signature"},
      {manifest("0.4.0", "http://updates.example/kestrova", sig), "not https"},
      {manifest("0.4.0", "file:///tmp/kestrova", sig), "not https"},
      {manifest("0.4.0", "https://u/k", "bm90IGEgc2lnbmF0dXJl"), "signature cannot be read"},
  };
  for (const Case& c : cases) {
    auto r = parse_update_manifest(c.text, "linux-x86_64");
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.text << ": " << r.error();
  }
}

TEST(UpdateReleaseComment, NamesTheOfferedVersionAndPlatformAndIsNewer) {
  struct Case {
    const char* comment;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"kestrova version:0.4.0 platform:linux-x86_64", nullptr},
      {"timestamp:1\tfile:kestrova\tversion:0.4.0\tplatform:linux-x86_64", nullptr},  // minisign's own tabs
      {"platform:linux-x86_64 version:0.4.0", nullptr},
      {"kestrova 0.4.0", "does not name its version and platform"},
      {"version:0.4.0", "does not name its version and platform"},
      {"", "does not name its version and platform"},
      {"version:0.3.1 platform:linux-x86_64", "signed as version 0.3.1, but the manifest offers 0.4.0"},
      {"version:0.4.0-rc.1 platform:linux-x86_64", "signed as version 0.4.0-rc.1"},
      {"version:0.4.0 platform:linux-aarch64", "signed for linux-aarch64, not for linux-x86_64"},
      {"version:0.4.0 version:0.3.1 platform:linux-x86_64", "names \"version:\" twice"},
  };
  for (const Case& c : cases) {
    auto r = check_release_comment(c.comment, "0.4.0", "linux-x86_64", "0.3.2");
    if (!c.error) {
      EXPECT_TRUE(r) << c.comment << ": " << r.error();
      continue;
    }
    ASSERT_FALSE(r) << c.comment;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.comment << ": " << r.error();
  }
  // What it names must also be newer than what runs, whatever the manifest claims.
  auto same = check_release_comment("version:0.3.2 platform:linux-x86_64", "0.3.2", "linux-x86_64", "0.3.2");
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error(), "its version 0.3.2 is not newer than this program's 0.3.2");
}

// Answers GETs from a table, in pieces of 4 KiB; records every address asked with its limits.
struct FakeHttp : HttpDownload {
  std::map<std::string, std::expected<std::string, std::string>, std::less<>> answers;
  std::vector<std::string> asked;
  std::vector<DownloadLimits> limits;
  std::function<void(std::size_t)> on_piece;  // after each piece handed over, with the bytes so far
  std::expected<void, std::string> get(std::string_view url, const DownloadLimits& l, const DownloadSink& sink) override {
    asked.emplace_back(url);
    limits.push_back(l);
    auto it = answers.find(url);
    if (it == answers.end()) return std::unexpected(std::string("HTTP 404"));
    if (!it->second) return std::unexpected(it->second.error());
    const std::string& body = *it->second;
    if (body.size() > l.max_bytes) return std::unexpected(std::string("too large"));
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      if (auto ok = sink(std::string_view(body).substr(at, 4096)); !ok) return ok;
      if (on_piece) on_piece(std::min(body.size(), at + 4096));
    }
    return {};
  }
};

using testing::read_file;

class UpdaterTest : public ::testing::Test {
 protected:
  static constexpr const char* kEndpoint = "https://updates.example/latest.json";
  static constexpr const char* kPackageUrl = "https://updates.example/kestrova-0.4.0";

  void SetUp() override {
    program_ = dir_ / "kestrova";
    std::ofstream(program_, std::ios::binary) << old_program_;
    fs::permissions(program_, fs::perms(0751));
  }

  UpdaterSettings settings(std::vector<std::string> endpoints = {kEndpoint}) {
    return UpdaterSettings{std::move(endpoints), signer_.public_key_base64(), "0.3.2", program_, "linux-x86_64"};
  }

  void offer(const std::string& version, const std::string& signature, const std::string& url = kPackageUrl) {
    http_.answers[kEndpoint] = manifest(version, url, b64(signature));
  }

  // The rid of the update a check offers.
  std::uint64_t check_offers(Updater& updater, const std::string& version) {
    auto answer = updater.check();
    EXPECT_TRUE(answer) << answer.error();
    if (!answer) return 0;
    EXPECT_NE(answer->find("\"version\":\"" + version + "\""), std::string::npos) << *answer;
    auto at = answer->find("\"rid\":");
    return std::stoull(answer->substr(at + 6));
  }

  std::vector<fs::path> files_beside() {
    std::vector<fs::path> out(fs::directory_iterator(dir_), fs::directory_iterator{});
    std::sort(out.begin(), out.end());
    return out;
  }

  void expect_program_untouched() {
    EXPECT_EQ(read_file(program_), old_program_);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "a leftover file";
  }

  testing::TempFolder folder_{"updater"};
  const fs::path dir_ = folder_.path();
  fs::path program_;
  const std::string old_program_ = "the old program";
  const std::string new_program_ = std::string("the new program ") + std::string(100000, 'n');
  TestSigner signer_;
  FakeHttp http_;
};

TEST_F(UpdaterTest, ChecksAndInstallsANewerSignedProgramKeepingItsMode) {
  offer("0.4.0", signer_.sign(new_program_, true, release_comment()));
  http_.answers[kPackageUrl] = new_program_;
  Updater updater(settings(), http_);
  std::uint64_t rid = check_offers(updater, "0.4.0");
  ASSERT_TRUE(updater.download_and_install(rid));
  EXPECT_EQ(read_file(program_), new_program_);
  EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0751));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Never twice in one run, whether the same update or a fresh check's.
  auto again = updater.download_and_install(rid);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("already been installed"), std::string::npos);
  EXPECT_FALSE(updater.download_and_install(check_offers(updater, "0.4.0")));
}

// Holds the package download until the test lets it go.
struct HeldHttp : FakeHttp {
  std::string held_url;
  std::promise<void> entered;
  std::shared_future<void> release;
  std::expected<void, std::string> get(std::string_view url, const DownloadLimits& l, const DownloadSink& sink) override {
    if (url == held_url) {
      entered.set_value();
      release.wait();
    }
    return FakeHttp::get(url, l, sink);
  }
};

TEST_F(UpdaterTest, OneInstallationAtATimeWhicheverUpdateItIs) {
  HeldHttp held;
  held.held_url = kPackageUrl;
  std::promise<void> go;
  held.release = go.get_future().share();
  held.answers[kEndpoint] = manifest("0.4.0", kPackageUrl, b64(signer_.sign(new_program_, true, release_comment())));
  held.answers[kPackageUrl] = new_program_;
  Updater updater(settings(), held);
  std::uint64_t first = 0, second = 0;
  {
    auto a = updater.check(), b = updater.check();
    ASSERT_TRUE(a && b);
    first = std::stoull(a->substr(a->find("\"rid\":") + 6));
    second = std::stoull(b->substr(b->find("\"rid\":") + 6));
  }
  auto running = std::async(std::launch::async, [&] { return updater.download_and_install(first); });
  held.entered.get_future().wait();
  auto refused = updater.download_and_install(second);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "an update is already being installed");
  EXPECT_FALSE(updater.download_and_install(first));
  go.set_value();
  EXPECT_TRUE(running.get());
  EXPECT_EQ(read_file(program_), new_program_);
}

TEST_F(UpdaterTest, OffersNothingForTheSameOrAnOlderVersion) {
  Updater updater(settings(), http_);
  for (const char* version : {"0.3.2", "0.3.1", "0.3.2-rc.1", "0.3.2+rebuild"}) {
    offer(version, signer_.sign(new_program_, true, release_comment()));
    auto answer = updater.check();
    ASSERT_TRUE(answer) << version;
    EXPECT_EQ(*answer, "null") << version;
  }
}

TEST_F(UpdaterTest, ACheckFailsWithoutAnEndpointOrAManifest) {
  struct Case {
    std::vector<std::string> endpoints;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no update endpoint is configured"},
      {{""}, "no update endpoint is configured"},
      {{"http://updates.example/latest.json"}, "not https"},
      {{kEndpoint}, "cannot fetch the update manifest: HTTP 404"},
  };
  for (const Case& c : cases) {
    Updater updater(settings(c.endpoints), http_);
    auto r = updater.check();
    ASSERT_FALSE(r) << c.error;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
  // A later endpoint is tried when an earlier one fails; the http one is never asked.
  http_.asked.clear();
  http_.answers["https://mirror.example/latest.json"] = manifest("0.4.0", kPackageUrl, b64(signer_.sign("x", true, release_comment())));
  Updater updater(settings({"http://updates.example/latest.json", kEndpoint, "https://mirror.example/latest.json"}), http_);
  EXPECT_TRUE(updater.check());
  EXPECT_EQ(http_.asked, (std::vector<std::string>{kEndpoint, "https://mirror.example/latest.json"}));
}

TEST_F(UpdaterTest, RefusesEveryPackageThatDoesNotVerifyAndReplacesNothing) {
  TestSigner other;
  std::string tampered = signer_.sign(new_program_, true, release_comment());
  tampered.replace(tampered.find("file:kestrova"), 13, "file:evil-one");
  struct Case {
    const char* what;
    std::string signature;
    std::string served;
    const char* error;
  };
  const Case cases[] = {
      {"signed by another key", other.sign(new_program_, true, release_comment()), new_program_, "signed with key"},
      {"bad signature", signer_.sign(new_program_ + "!", true, release_comment()), new_program_, "does not match"},
      {"tampered trusted comment", tampered, new_program_, "trusted comment"},
      {"truncated download", signer_.sign(new_program_, true, release_comment()), new_program_.substr(0, 5000), "does not match"},
  };
  for (const Case& c : cases) {
    offer("0.4.0", c.signature);
    http_.answers[kPackageUrl] = c.served;
    Updater updater(settings(), http_);
    auto r = updater.download_and_install(check_offers(updater, "0.4.0"));
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    expect_program_untouched();
  }
  // A failed download may be tried again and then installs.
  offer("0.4.0", signer_.sign(new_program_, true, release_comment()));
  http_.answers[kPackageUrl] = std::unexpected(std::string("connection reset"));
  Updater updater(settings(), http_);
  std::uint64_t rid = check_offers(updater, "0.4.0");
  EXPECT_FALSE(updater.download_and_install(rid));
  expect_program_untouched();
  http_.answers[kPackageUrl] = new_program_;
  EXPECT_TRUE(updater.download_and_install(rid));
}

TEST_F(UpdaterTest, APackageSignedAsAnotherReleaseIsRefusedBeforeItIsFetched) {
  // An older signed build offered as "9.9.9", and a build for another processor.
  struct Case {
    std::string offered;
    std::string comment;
    const char* error;
  };
  const Case cases[] = {
      {"9.9.9", release_comment("0.3.1"), "the update package is refused: it is signed as version 0.3.1, but the manifest offers 9.9.9"},
      {"0.4.0", release_comment("0.4.0", "linux-aarch64"), "the update package is refused: it is signed for linux-aarch64"},
  };
  for (const Case& c : cases) {
    offer(c.offered, signer_.sign(new_program_, true, c.comment));
    http_.answers[kPackageUrl] = new_program_;
    http_.asked.clear();
    Updater updater(settings(), http_);
    auto r = updater.download_and_install(check_offers(updater, c.offered));
    ASSERT_FALSE(r) << c.comment;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_EQ(http_.asked, std::vector<std::string>{kEndpoint});
    expect_program_untouched();
  }
}

TEST_F(UpdaterTest, DownloadsThenInstallsAndForgetsClosedUpdates) {
  offer("0.4.0", signer_.sign(new_program_, true, release_comment()));
  http_.answers[kPackageUrl] = new_program_;
  Updater updater(settings(), http_);
  std::uint64_t rid = check_offers(updater, "0.4.0");
  auto early = updater.install(rid);
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().find("not been downloaded"), std::string::npos);
  ASSERT_TRUE(updater.download(rid));
  // The verified package waits beside the program, with its mode, until it is installed.
  EXPECT_EQ(read_file(program_), old_program_);
  ASSERT_EQ(files_beside().size(), 2u);
  const fs::path waiting = files_beside()[0] == program_ ? files_beside()[1] : files_beside()[0];
  EXPECT_EQ(read_file(waiting), new_program_);
  EXPECT_EQ(fs::status(waiting).permissions(), fs::perms(0751));
  ASSERT_TRUE(updater.install(rid));
  EXPECT_EQ(read_file(program_), new_program_);
  EXPECT_EQ(files_beside(), std::vector<fs::path>{program_});

  std::uint64_t later = check_offers(updater, "0.4.0");
  updater.close(later);
  auto gone = updater.download(later);
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("no update with resource id"), std::string::npos);
}

TEST_F(UpdaterTest, DownloadedPackagesThatAreLetGoLeaveNothing) {
  offer("0.4.0", signer_.sign(new_program_, true, release_comment()));
  http_.answers[kPackageUrl] = new_program_;
  {
    Updater updater(settings(), http_);
    const std::uint64_t closed = check_offers(updater, "0.4.0");
    ASSERT_TRUE(updater.download(closed));
    updater.close(closed);
    expect_program_untouched();
    ASSERT_TRUE(updater.download(check_offers(updater, "0.4.0")));
    ASSERT_TRUE(updater.download(check_offers(updater, "0.4.0")));
    EXPECT_EQ(files_beside().size(), 3u);
  }
  expect_program_untouched();  // the updater's end takes the rest
}

TEST_F(UpdaterTest, PackagesStreamToTheDiskWithinDeadlines) {
  offer("0.4.0", signer_.sign(new_program_, true, release_comment()));
  http_.answers[kPackageUrl] = new_program_;
  // While the package comes in, what has come is already on the disk beside the program.
  std::vector<std::uintmax_t> on_disk;
  http_.on_piece = [&](std::size_t) {
    for (const fs::path& f : files_beside())
      if (f != program_) on_disk.push_back(fs::file_size(f));
  };
  Updater updater(settings(), http_);
  ASSERT_TRUE(updater.download_and_install(check_offers(updater, "0.4.0")));
  ASSERT_FALSE(on_disk.empty());
  EXPECT_EQ(on_disk.front(), 4096u);
  EXPECT_EQ(on_disk.back(), new_program_.size());
  // The check has seconds; the package a minute and more for its size, and a cap that refuses big ones.
  ASSERT_EQ(http_.limits.size(), 2u);
  EXPECT_EQ(http_.limits[0].max_bytes, kMaxManifestBytes);
  EXPECT_EQ(http_.limits[0].deadline, kCheckDeadline);
  EXPECT_EQ(http_.limits[0].bytes_per_second, 0u);
  EXPECT_LE(kCheckDeadline, std::chrono::seconds(30));
  EXPECT_EQ(http_.limits[1].max_bytes, kMaxPackageBytes);
  EXPECT_EQ(http_.limits[1].deadline, kDownloadDeadline);
  EXPECT_EQ(http_.limits[1].bytes_per_second, kDownloadBytesPerSecond);
}

TEST_F(UpdaterTest, LegacySignaturesVerifyFromTheFileToo) {
  // The legacy form signs the whole file rather than its digest: it is checked from the file on the disk.
  offer("0.4.0", signer_.sign(new_program_ + "!", false, release_comment()));
  http_.answers[kPackageUrl] = new_program_;
  {
    Updater updater(settings(), http_);
    auto refused = updater.download_and_install(check_offers(updater, "0.4.0"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("does not match"), std::string::npos) << refused.error();
    expect_program_untouched();
  }
  offer("0.4.0", signer_.sign(new_program_, false, release_comment()));
  Updater updater(settings(), http_);
  ASSERT_TRUE(updater.download_and_install(check_offers(updater, "0.4.0")));
  EXPECT_EQ(read_file(program_), new_program_);
}

TEST(UpdateRestart, DropsTheLinksOfOurSchemesOnly) {
  const std::vector<std::string> schemes{"kestrova"};
  struct Case {
    std::vector<std::string> args, expected;
  };
  const Case cases[] = {
      {{"/opt/kestrova"}, {"/opt/kestrova"}},
      {{"/opt/kestrova", "kestrova://import/abc"}, {"/opt/kestrova"}},
      {{"/opt/kestrova", "KESTROVA://import/abc", "--flag"}, {"/opt/kestrova", "--flag"}},
      {{"/opt/kestrova", "--an-argument", "kestrova:x"}, {"/opt/kestrova", "--an-argument"}},
      {{"/opt/kestrova", "https://example.com/", "kestrovax://a", "kestrova"}, {"/opt/kestrova", "https://example.com/", "kestrovax://a", "kestrova"}},
      {{"kestrova://odd-program-name"}, {"kestrova://odd-program-name"}},
  };
  for (const Case& c : cases) EXPECT_EQ(restart_arguments(c.args, schemes), c.expected) << c.args.back();
}

TEST_F(UpdaterTest, ReplacingAProgramThatIsMissingFailsCleanly) {
  auto r = replace_program_file(dir_ / "missing", "bytes");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("cannot read"), std::string::npos);
  expect_program_untouched();
}

}  // namespace
}  // namespace kestrova
