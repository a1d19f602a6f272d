// The engine settings file: keys, limits, receivers, aspect text, the written form.
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/GuiSkin.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "platform/Settings.h"
#include "sound/SoundVolume.h"
#include "misc/Text.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace KV;

namespace {

// The settings live in globals that LoadSettings writes to directly, so each test starts by
// resetting them and gets a folder of its own.
class SettingsFile : public testing::Test {
 protected:
  KV::Test::TempDir temp{"kv_settings"};
  std::string dir = temp.path;
  void SetUp() override {
    D3DDevice = nullptr;
    Display = DisplayClass();
    Renderer.reset();
    SoundVolume = SoundVolumeClass();
    GuiSkin = 0;
    Mouse.speed(1);
    App.maximized = false;
    App.windowedWidth = App.windowedHeight = 0;
    // Set after Display has been replaced above, which would otherwise wipe the size again.
    Display.width = 800;
    Display.height = 600;
  }
  std::string path(CChar8 *n) const { return dir + "/" + n; }
  // Binary mode keeps the bytes as given, including "\r\n" and the zero bytes of UTF-16.
  void write(CChar8 *n, const std::string &bytes) const { std::ofstream(path(n), std::ios::binary) << bytes; }
  std::string read(CChar8 *n) const {
    std::ifstream in(path(n), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The saved file as ASCII (UTF-16 little-endian after its mark).
  std::string saved(CChar8 *n) const {
    // Skips the two mark bytes, then keeps the low byte of each pair: 'W', 0 becomes "W". This
    // holds for ASCII only, and an odd last byte is ignored.
    std::string b = read(n), out;
    for (size_t i = 2; i + 1 < b.size(); i += 2) out += char(b[i]);
    return out;
  }
  // Passes the raw bytes through a file, so a test chooses the encoding itself. Nothing is reset
  // in between: keys absent from the text keep what an earlier load gave them.
  Bool load(const std::string &text) const {
    write("in.txt", text);
    return LoadSettings(Str(path("in.txt").c_str()));
  }
  // A failed ASSERT leaves only this helper; the calling test records the failure but carries on.
  void save(CChar8 *n) const { ASSERT_TRUE(SaveSettings(Str(path(n).c_str()))); }
  // Splits at "\r\n" and keeps empty lines, so indexes match the file's lines. Text after the last
  // line end is dropped.
  static std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) out.push_back(text.substr(start, at - start));
    return out;
  }
};

TEST_F(SettingsFile, OneKeyChangesOnlyThatKey) {
  save("a.txt");
  ASSERT_TRUE(load("fullscreen = 1\r\n"));
  EXPECT_TRUE(Display.full);
  save("b.txt");
  std::vector<std::string> before = lines(saved("a.txt")), after = lines(saved("b.txt"));
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); i++) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (before[i].rfind("Fullscreen", 0) == 0) {
      EXPECT_EQ(before[i], "Fullscreen       = 0");
      EXPECT_EQ(after[i], "Fullscreen       = 1");
    } else {
      EXPECT_EQ(before[i], after[i]);
    }
  }
}

TEST_F(SettingsFile, KeysIgnoreCaseAndNeedSeparateWords) {
  // "Width=640" has no spaces around its sign and is not taken as the key, so the width stays
  // 1024. Tabs separate as well as spaces do. The unknown key is skipped together with its value,
  // and TexLod is still read from the same line.
  ASSERT_TRUE(load("WIDTH = 1024\r\nheight\t=\t768\r\nWidth=640\r\nunknown = 5 TexLod = 3\r\n"));
  EXPECT_EQ(Display.width, 1024);
  EXPECT_EQ(Display.height, 768);
  EXPECT_EQ(Display.settings.texLod, 3);
}

TEST_F(SettingsFile, LimitsApplyOnLoad) {
  // Values beyond a limit are moved to it and not rejected, so the load still succeeds: MouseSpeed
  // 10 becomes 3 and Gamma -2 becomes -1. CloudsMapSize has no number at all and ends as 80.
  ASSERT_TRUE(load("MouseSpeed = 10\r\nGuiScale = 0.1\r\nGamma = -2\r\nVolumeMusic = 2\r\nVolumeSfx = -1\r\n"
                   "MaxLights = 20\r\nTexFilter = 0\r\nEdgeSoften = -3\r\nShadowMapSize = 0\r\nCloudsMapSize = x\r\n"
                   "SuperSample = 9\r\nRenderer = 7\r\n"));
  EXPECT_FLOAT_EQ(Mouse.getSpeed(), 3);
  EXPECT_EQ(Display.settings.guiScale, 0.3f);
  EXPECT_EQ(Display.settings.gamma, -1);
  EXPECT_EQ(SoundVolume.music, 1);
  EXPECT_EQ(SoundVolume.sfx, 0);
  EXPECT_EQ(Display.settings.maxLights, 8);
  EXPECT_EQ(Display.settings.texFilter, 1);
  EXPECT_EQ(Display.settings.edgeSoften, 0);
  EXPECT_EQ(Display.settings.shadowMapSize, 512);
  EXPECT_EQ(Display.settings.cloudsMapSize, 80);
  EXPECT_EQ(Display.settings.superSample, 5);
  EXPECT_EQ(Renderer.pathSetting, 2);
  // Zero is a special case for the mouse speed: it gives the normal speed 1, while 0.1 is raised
  // to the lower limit 0.33.
  const std::pair<CChar8 *, Flt> speeds[] = {{"0", 1}, {"0.1", 0.33f}, {"2", 2}};
  for (const auto &s : speeds) {
    ASSERT_TRUE(load(std::string("MouseSpeed = ") + s.first));
    EXPECT_FLOAT_EQ(Mouse.getSpeed(), s.second) << s.first;
  }
  ASSERT_TRUE(load("ShadowMapSize = 1000000\r\n")); // bounded: a huge map fails every start
  EXPECT_EQ(Display.settings.shadowMapSize, SHADOW_MAP_SIZE_MAX);
}

TEST_F(SettingsFile, AspectText) {
  ASSERT_TRUE(load("Aspect = 16:10\r\n"));
  EXPECT_FLOAT_EQ(Display.settings.aspect, 1.6f);
  save("a.txt");
  EXPECT_NE(saved("a.txt").find("Aspect           = 16:10\r\n"), std::string::npos);
  // The match with a known ratio has some tolerance: 1.6001 is still written as 16:10. Zero stays
  // "0".
  const std::pair<Flt, CChar8 *> texts[] = {{4.0f / 3, "4:3"}, {1.25f, "5:4"}, {16.0f / 9, "16:9"}, {1.6001f, "16:10"}, {0, "0"}};
  for (const auto &t : texts) EXPECT_TRUE(EqualText(AspectToText(t.first), t.second)) << t.second;
  EXPECT_FLOAT_EQ(AspectFromText(u"4:3"), 4.0f / 3);
  EXPECT_FLOAT_EQ(AspectFromText(u"1.5"), 1.5f);
  EXPECT_EQ(AspectFromText(u"1:2:3"), 1); // not two parts: the number of the whole text
  EXPECT_EQ(AspectFromText(u"wide"), 0);
  // 1.5 is near none of the known ratios, so it is written as a plain number.
  Display.settings.aspect = 1.5f;
  save("b.txt");
  EXPECT_NE(saved("b.txt").find("Aspect           = 1.5\r\n"), std::string::npos);
}

TEST_F(SettingsFile, SavedFormIsStableAndAligned) {
  Display.settings.guiScale = 1.5f;
  Mouse.speed(0.33f);
  save("a.txt");
  save("b.txt");
  std::string a = read("a.txt");
  EXPECT_EQ(a, read("b.txt"));
  // UTF-16 little-endian with its mark; the first line as bytes.
  const unsigned char head[] = {0xFF, 0xFE, 'W', 0, 'i', 0, 'd', 0, 't', 0, 'h', 0, ' ', 0};
  // Guards the comparison below: the file must be longer than the 14 bytes of the mark and "Width
  // ".
  ASSERT_GT(a.size(), sizeof(head));
  EXPECT_EQ(a.compare(0, sizeof(head), std::string(reinterpret_cast<const char *>(head), sizeof(head))), 0);
  std::vector<std::string> l = lines(saved("a.txt"));
  ASSERT_EQ(l.size(), 54u);
  EXPECT_EQ(l[0], "Width            = 800");
  EXPECT_EQ(l[44], "GuiScale         = 1.5");
  EXPECT_EQ(l[46], "");
  EXPECT_EQ(l[47], "MouseSpeed = 0.33");
  EXPECT_EQ(l[49], "VolumeGlobal  = 1");
  // Each block has its own column for the sign: "Width" and 12 spaces put it at 17, "VolumeGlobal"
  // and 2 spaces at 14.
  for (size_t i = 0; i < 46; i++) EXPECT_EQ(l[i].find('='), 17u) << l[i];
  for (size_t i = 49; i < 54; i++) EXPECT_EQ(l[i].find('='), 14u) << l[i];
}

TEST_F(SettingsFile, RoundTrip) {
  Display.full = true;
  Display.settings.shadowMapSize = 2048;
  Display.settings.gamma = 0.25f;
  SoundVolume.voice = 0.5f;
  GuiSkin = 3;
  save("a.txt");
  // Back to defaults before loading, so the values checked below can only come from the file.
  Display = DisplayClass();
  SoundVolume = SoundVolumeClass();
  GuiSkin = 0;
  ASSERT_TRUE(LoadSettings(Str(path("a.txt").c_str())));
  EXPECT_TRUE(Display.full);
  EXPECT_EQ(Display.settings.shadowMapSize, 2048);
  EXPECT_FLOAT_EQ(Display.settings.gamma, 0.25f);
  EXPECT_FLOAT_EQ(SoundVolume.voice, 0.5f);
  EXPECT_EQ(GuiSkin, 3);
}

TEST_F(SettingsFile, MaximizedWindowSavesItsWindowedSize) {
  // Display still says 800 x 600. The file must get the windowed size, or the next start would
  // open a normal window with the maximized size.
  App.maximized = true;
  App.windowedWidth = 640;
  App.windowedHeight = 480;
  save("a.txt");
  std::vector<std::string> l = lines(saved("a.txt"));
  EXPECT_EQ(l[0], "Width            = 640");
  EXPECT_EQ(l[1], "Height           = 480");
}

TEST_F(SettingsFile, MissingOrDamagedFileKeepsTheDefaults) {
  EXPECT_FALSE(LoadSettings(Str(path("none.txt").c_str())));
  EXPECT_EQ(Display.width, 800);
  std::string junk;
  // A repeatable byte pattern: 7919 is odd, so every run of 256 steps yields each byte value once,
  // starting 0x00, 0xEF, 0xDE.
  for (Int i = 0; i < 3000; i++) junk += char((i * 7919) & 0xFF);
  // The result of these loads is left open; what counts is that they return and change no default.
  load(junk);
  load(std::string("\xFF\xFE", 2) + "W"); // a mark and half a character
  load("{ Width = 5 "); // an unclosed block is skipped to the end
  EXPECT_EQ(Display.width, 800);
  EXPECT_EQ(Display.settings.texFilter, 8);
  // Height has no lower limit on load, unlike the sizes of the shadow and clouds maps.
  load("Height = "); // a value that is no number reads as 0
  EXPECT_EQ(Display.height, 0);
  EXPECT_FALSE(SaveSettings(Str((dir + "/no/such/dir.txt").c_str())));
}

// A save that fails midway (as on a full disk) is false and leaves the old settings whole.
TEST_F(SettingsFile, AFailedSaveKeepsTheOldFile) {
  const std::string old = "Width = 1024\r\nHeight = 768\r\n";
  write("a.txt", old);
  {
    // 256 bytes is far less than the settings need, so the write breaks off partway. The limit
    // ends with this block, which lets the later save succeed.
    KV::Test::FileSizeLimit full(256);
    EXPECT_FALSE(SaveSettings(Str(path("a.txt").c_str())));
  }
  EXPECT_EQ(read("a.txt"), old);
  // No partly written second file may stay in the folder either.
  EXPECT_EQ(KV::Test::FolderNames(dir), std::vector<std::string>{"a.txt"});
  save("a.txt");
  // The old file was never loaded, so the new one holds the fixture's 800 and not 1024.
  EXPECT_EQ(lines(saved("a.txt"))[0], "Width            = 800");
}

TEST_F(SettingsFile, ReadsUtf8AndUtf16) {
  ASSERT_TRUE(load("\xEF\xBB\xBFHeight = 720\r\n"));
  EXPECT_EQ(Display.height, 720);
  std::string utf16 = "\xFF\xFE";
  // Each character gets a zero high byte, 'H' becoming 0x48 0x00. The zero is appended as a string
  // of length 1 because a plain literal would end at it.
  for (char c : std::string("Height = 480\r\n")) utf16 += std::string(1, c) + std::string(1, '\0');
  ASSERT_TRUE(load(utf16));
  EXPECT_EQ(Display.height, 480);
}

} // namespace
