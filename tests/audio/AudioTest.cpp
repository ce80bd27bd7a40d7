// Decoding against known samples, sources on the virtual clock, the mix, and the
// audio manager and controller.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/Lumo_AudioManager.h"
#include "engine/audio/AudioMixer.h"
#include "engine/bundles/AssetStore.h"
#include "engine/bundles/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "tests/support/Media.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::AudioClip;
using engine::AudioSource;

// Meant for bytes that should decode: the decoder's reason is printed on failure, and callers use
// the result without checking it.
std::unique_ptr<AudioClip> Clip(const std::string& bytes, const char* name = "clip") {
    std::string reason;
    auto c = AudioClip::Decode(name, bytes, reason);
    EXPECT_TRUE(c) << reason;
    return c;
}

TEST(AudioDecoding, WavAndOggDecodeToTheirSamples) {
    // 16-bit stereo: the samples come back as written.
    std::vector<int16_t> pcm{0, 16384, -16384, 32767, -32768, 100};
    // Six interleaved values in two channels make three sample frames, which is the unit both
    // Samples() and Read count in.
    auto wav = Clip(test::MakeWav16(pcm, 2, 22050));
    EXPECT_EQ(wav->Channels(), 2);
    EXPECT_EQ(wav->Samples(), 3);
    auto s = wav->OpenStream();
    float out[6];
    // Ten frames are requested but the clip has three, so Read must stop at the end and report the
    // smaller number; out has room for just those three stereo frames.
    ASSERT_EQ(s->Read(out, 10), 3);
    // Dividing by 32768 maps 16384 to 0.5 and -32768 to exactly -1, while 32767 stays just below
    // 1.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], pcm[i] / 32768.0f);
    // 8-bit mono: 128 is silence.
    std::string w8 = test::MakeWav16({}, 1, 8000);
    // The helper writes 16-bit headers only, so an empty file is patched in place: channels at
    // byte 22, block size at 32, bits per sample at 34.
    w8[22] = 1, w8[32] = 1, w8[34] = 8;  // mono, block 1, 8 bits
    // The length is given explicitly because the data contains a zero byte, where a plain literal
    // would end. The sizes at bytes 40 and 4 are then raised to match the three added bytes; both
    // fit in the lowest byte.
    w8 += std::string("\x80\xff\x00", 3);
    w8[40] = 3;
    w8[4] = static_cast<char>(36 + 3);
    auto c8 = Clip(w8);
    ASSERT_EQ(c8->Samples(), 3);
    auto s8 = c8->OpenStream();
    ASSERT_EQ(s8->Read(out, 3), 3);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // 255 is 127 steps above the middle, and 127 / 128 is about 0.992, hence the tolerance.
    EXPECT_NEAR(out[1], 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(out[2], -1.0f);

    // OGG: a 440 Hz sine at 0.5, lossy but close.
    auto ogg = Clip(test::MakeOggSine(0.5, 1, 44100));
    EXPECT_EQ(ogg->Frequency(), 44100);
    EXPECT_NEAR(ogg->Length(), 0.5, 1e-6);
    auto so = ogg->OpenStream();
    std::vector<float> buf(22050);
    ASSERT_EQ(so->Read(buf.data(), 22050), 22050);
    double err = 0;
    // Takes the largest deviation from the ideal sine, leaving out about a thousand samples at
    // either end. The limit of 0.05 is a tenth of the amplitude.
    for (int i = 1000; i < 21000; ++i) err = std::max(err, std::abs(buf[i] - 0.5 * std::sin(2 * M_PI * 440 * i / 44100.0)));
    EXPECT_LT(err, 0.05);
}

TEST(AudioDecoding, HostileHeadersFailWithAReason) {
    const std::string good = test::MakeWav16({1, 2, 3, 4}, 1, 8000);
    // Overwrites bytes without changing the length, so each case differs from a valid file in one
    // header field only.
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // The first 36 bytes end right after the format chunk. The patches then hit the format tag at
    // 20, bits at 34 (0x18 is 24), channels at 22, rate at 24 and the format chunk's size at 16,
    // which claims far more bytes than the file has.
    const std::pair<const char*, std::string> cases[] = {
        {"no data chunk", good.substr(0, 36)},
        {"compressed", patched(20, std::string("\x02\x00", 2))},
        {"24-bit", patched(34, std::string("\x18\x00", 2))},
        {"no channels", patched(22, std::string("\x00\x00", 2))},
        {"zero rate", patched(24, std::string(4, '\0'))},
        {"format chunk too long", patched(16, std::string("\xff\xff\xff\x7f", 4))},
        {"ogg signature only", std::string("OggS") + std::string(60, '\0')},
        {"ogg cut short", test::MakeOggSine(0.2).substr(0, 100)},
    };
    for (auto& [name, bytes] : cases) {
        std::string reason;
        EXPECT_EQ(AudioClip::Decode("x", bytes, reason), nullptr) << name;
        EXPECT_FALSE(reason.empty()) << name;
    }
}

// Gives each test its own folder and world. The listener's volume and pause are static, so they
// are reset both before and after a test; otherwise a test that lowers the volume would change the
// next one.
class AudioTest : public ::testing::Test {
protected:
    AudioTest() {
        engine::Directories dirs;
        dirs.writableDir = dir / "data";
        dirs.cacheDir = dir / "cache";
        dirs.SetPackage(dir / "package");
        EXPECT_TRUE(world.SetDirectories(dirs));
        engine::AudioListener::Reset();
    }
    ~AudioTest() override {
        engine::AudioListener::Reset();
        engine::Resources::UnloadAll();
        engine::AssetStore::Shared().DestroyAll();
    }
    // A second of constant value 0.5 at 8 kHz, in the built-in resources.
    void WriteResource(const std::string& path, double seconds) {
        // The path comes without an extension, as the built-in loader expects it. The sample count
        // is seconds * 8000, and 16384 / 32768 gives the value 0.5.
        dir.Write("package/resources/" + path + ".wav",
                  test::MakeWav16(std::vector<int16_t>(static_cast<size_t>(seconds * 8000), 16384), 1, 8000));
    }
    // The clock runs at 60 frames a second. Rounding matters, since a product such as (1 + 1/60) *
    // 60 may fall just under 61 and truncation would lose a frame.
    void RunSeconds(double s) { world.RunFrames(static_cast<int>(std::lround(s * 60))); }

    test::TempDir dir;
    engine::World world;
};

TEST_F(AudioTest, SourcesFollowTheGameClockAndStopAtTheClipsEnd) {
    auto clip = Clip(test::MakeWav16(std::vector<int16_t>(8000, 0), 1, 8000));  // 1 s
    AudioSource* s = world.CreateObject("s")->AddComponent<AudioSource>();
    s->SetClip(clip.get());
    world.Step();  // the first frame has no length
    s->Play();
    RunSeconds(0.5);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.5, 1e-6);
    engine::AudioListener::SetPaused(true);
    RunSeconds(1);
    EXPECT_NEAR(s->Time(), 0.5, 1e-6) << "the listener's pause freezes time";
    engine::AudioListener::SetPaused(false);
    // 0.5 s played before the pause plus 0.6 s passes the 1 s clip's end, so the source stops and
    // its time returns to zero.
    RunSeconds(0.6);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->Time(), 0.0);
    s->SetLoop(true);
    s->Play();
    RunSeconds(2.25);
    EXPECT_TRUE(s->IsPlaying());
    // Looping wraps the time: 2.25 s in a 1 s clip leaves 0.25.
    EXPECT_NEAR(s->Time(), 0.25, 1e-6);
}

TEST_F(AudioTest, TheMixScalesEachSourceByItsAndTheMasterVolume) {
    auto clip = Clip(test::MakeWav16(std::vector<int16_t>(4000, 16384), 1, 8000));  // 0.5 s of 0.5
    engine::AudioMixer mixer(world);
    world.Step();  // the mix starts with the frame it was made on
    AudioSource* s = world.CreateObject("s")->AddComponent<AudioSource>();
    s->SetClip(clip.get());
    s->SetVolume(0.5f);
    engine::AudioListener::SetVolume(0.5f);
    s->Play();
    RunSeconds(1);
    const auto& out = mixer.Samples();
    // The output is interleaved stereo, so half its size is the number of frames, which must match
    // 44100 per second of game time within rounding.
    ASSERT_NEAR(out.size() / 2.0, 44100.0 * world.GetTime().time, 2);
    // Picks a point about a quarter second into the half-second clip. Doubling after the cast
    // keeps the index even, so it lands on a left sample and the next one is its right partner.
    size_t mid = static_cast<size_t>(44100 * (1.0 / 60 + 0.25)) * 2;
    // The clip's 0.5, the source's 0.5 and the master's 0.5 multiply to 0.125.
    EXPECT_NEAR(out[mid], 0.125 * 32767, 2);
    EXPECT_EQ(out[mid], out[mid + 1]) << "mono reaches both sides";
    EXPECT_EQ(out.back(), 0) << "zeros after the clip's end";
    std::string path = dir / "mix.wav", error;
    ASSERT_TRUE(mixer.WriteWav(path, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(engine::ReadFile(path, bytes));
    engine::AudioInfo info;
    ASSERT_TRUE(engine::ProbeWav(bytes, info, error));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frequency, 44100);
}

TEST_F(AudioTest, ManagerTracksEffectsAndBackgroundMusic) {
    WriteResource("music/theme", 1.0);
    WriteResource("sfx/pop", 0.5);
    auto* m = Lumo_AudioManager::Instance();
    ASSERT_EQ(m->Object()->Name(), "[AudioManager]");

    // The same path twice while playing: the same id, one track.
    auto id = m->PlayMusic("music/theme", 1, false, false, false);
    ASSERT_TRUE(id);
    // The id has the usual GUID form: 36 characters with the first dash after eight.
    EXPECT_EQ(id->size(), 36u);
    EXPECT_EQ((*id)[8], '-');
    EXPECT_EQ(m->PlayMusic("music/theme", 1, false, false, false), id);
    EXPECT_EQ(m->TrackCount(), 1u);
    EXPECT_EQ(m->GetMusicByGUID(*id)->Object()->Name(), "Music_" + *id);
    // A non-looping track is gone at the first physics step after it ends.
    RunSeconds(1.0 + 1.0 / 60);
    world.Step();
    EXPECT_EQ(m->GetMusicByGUID(*id), nullptr);
    EXPECT_EQ(m->PlayMusic("", 1, false, false, false), std::nullopt);

    // Effects: none below a master volume of 0.01.
    auto children = [&] { return m->GetTransform()->ChildCount(); };
    world.Step();
    // Taken after a step, so the finished track's object is no longer among the children counted.
    int base = children();
    struct Vol {
        float volume;
        int made;
    };
    // The limit itself still plays: 0.0099 makes nothing and 0.01 makes one. The shared base holds
    // for all three rounds because the first two add no child.
    for (Vol v : {Vol{0.0f, 0}, Vol{0.0099f, 0}, Vol{0.01f, 1}}) {
        engine::AudioListener::SetVolume(v.volume);
        m->PlaySoundEffect("sfx/pop", 1, 0, false);
        EXPECT_EQ(children() - base, v.made) << v.volume;
    }
    engine::AudioListener::SetVolume(1);
    // A delayed effect stopped by StopAll never sounds; the background music goes on.
    m->PlayBgMusic("music/theme", false, false);
    m->PlaySoundEffect("sfx/pop", 1, 0.5f, false);
    world.Step();
    m->StopAll(false);
    // One second runs past the effect's 0.5 s delay, so an effect that survived StopAll would have
    // appeared by now.
    RunSeconds(1);
    for (engine::Transform* c : m->GetTransform()->Children()) EXPECT_TRUE(c->Object()->DestroyPending());
    world.Step();
    EXPECT_EQ(children(), 0);
    // 62 frames have passed since the music began, more than the clip's one second, so it is
    // looping. Its time is then slightly above zero, which lets the checks below tell a restart
    // from continued play.
    EXPECT_TRUE(m->BgmAudioSource()->IsPlaying());

    // isContinue keeps the playing background; without it the music restarts.
    double before = m->BgmAudioSource()->Time();
    m->PlayBgMusic("music/theme", true, false);
    EXPECT_DOUBLE_EQ(m->BgmAudioSource()->Time(), before);
    m->PlayBgMusic("music/theme", false, false);
    EXPECT_DOUBLE_EQ(m->BgmAudioSource()->Time(), 0.0);
}

TEST_F(AudioTest, StreamingClipsPreferTheWritableCopyAndAreFetchedOnce) {
    auto* m = Lumo_AudioManager::Instance();
    m->loadPath = Lumo_AudioManager::LoadPath::StreamingAssets;
    // The two copies differ in length, 800 samples or 0.1 s against 1600 or 0.2 s, so the clip's
    // length shows which file was read.
    dir.Write("package/a.wav", test::MakeWav16(std::vector<int16_t>(800, 1), 1, 8000));
    dir.Write("data/a.wav", test::MakeWav16(std::vector<int16_t>(1600, 1), 1, 8000));
    // The clip has yet to arrive, so there is no id to return; the track appears some frames later
    // and is looked up by path instead.
    EXPECT_EQ(m->PlayMusic("a.wav", 1, true, false, false), std::nullopt);
    EXPECT_EQ(m->PlayMusic("a.wav", 1, true, false, false), std::nullopt);  // still on its way: no second track
    world.RunFrames(5);
    EXPECT_EQ(m->TrackCount(), 1u);
    ASSERT_NE(m->GetMusicByPath("a.wav"), nullptr);
    EXPECT_DOUBLE_EQ(m->GetMusicByPath("a.wav")->Clip()->Length(), 0.2) << "the writable copy";

    engine::LogCapture log;
    m->PlaySoundEffect("none.wav", 1, 0, false);
    world.RunFrames(5);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Sound not found: "));
}

TEST_F(AudioTest, ControllerPlaysAtMostThreeCopiesOfAKey) {
    WriteResource("sfx/pop", 0.5);
    Lumo_AudioManager::Instance();
    auto* c = world.CreateObject("ctl")->AddComponent<AudioController>();
    // Fields set before creation, as a template does.
    c->Object()->SetActive(false);
    // The object is inactive before the component is added, so audios can be filled before the
    // controller starts up. Activation then reads the list and logs the repeated key, which is why
    // the capture is set up first.
    auto* d = world.CreateObject("ctl2");
    d->SetActive(false);
    auto* ctl = d->AddComponent<AudioController>();
    ctl->audios = {{"pop", engine::Handle<AudioClip>(engine::Resources::LoadAudioClip("sfx/pop"))}, {"pop", nullptr}};
    engine::LogCapture log;
    d->SetActive(true);
    EXPECT_EQ(AudioController::Instance(), ctl);
    EXPECT_TRUE(log.Contains("listed more than once"));
    auto* m = Lumo_AudioManager::Instance();
    world.Step();
    int base = m->GetTransform()->ChildCount();
    // Four requests in one frame make only three new objects: the fourth is over the limit for its
    // key.
    for (int i = 0; i < 4; ++i) ctl->PlayOnce(std::string("pop"), 0);
    EXPECT_EQ(m->GetTransform()->ChildCount() - base, 3);
    ctl->PlayOnce(std::string("nope"), 0);
    EXPECT_TRUE(log.Contains("Audio Key:nope not found"));
    // 0.6 s outlasts the 0.5 s clip, so the three finished copies must have been counted off; the
    // next play then brings the counter to 1, not 4.
    RunSeconds(0.6);
    ctl->PlayOnce(std::string("pop"), 0);
    EXPECT_EQ(ctl->sfxCounter["pop"], 1);
}

}  // namespace
}  // namespace lumo
