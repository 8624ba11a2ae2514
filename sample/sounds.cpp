// The sample's sounds, all synthesised: interface and logo sounds, a voice per spoken line (MP3),
// the party's battle voices, two pieces of music with their loop parts, and the opening movie.
#include "sample/sample_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "testkit/avi.h"
#include "testkit/game_files.h"
#include "testkit/mp3.h"
#include "testkit/testdir.h"
#include "testkit/wav.h"

namespace sample {

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979;

// A note: frequency, start and length in seconds, loudness 0..1.
struct Note {
  double hz, at, length, level;
};

// Mixes plucked, softly decaying notes with a few harmonics into interleaved samples.
std::vector<int16_t> Render(const std::vector<Note>& notes, double seconds, int channels, int rate) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<double> mix(frames * channels, 0.0);
  for (size_t n = 0; n < notes.size(); ++n) {
    const Note& note = notes[n];
    const size_t first = static_cast<size_t>(note.at * rate);
    const size_t count = static_cast<size_t>(note.length * rate);
    const double pan = channels == 2 ? 0.5 + 0.3 * std::sin(n * 1.7) : 0.5;
    for (size_t i = 0; i < count && first + i < frames; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double attack = std::min(1.0, t / 0.01);
      const double release = std::min(1.0, (note.length - t) / 0.05);
      const double env = attack * release * std::exp(-2.5 * t / note.length);
      const double w = 2 * kPi * note.hz * t;
      const double v = note.level * env * (std::sin(w) + 0.3 * std::sin(2 * w) + 0.12 * std::sin(3 * w));
      if (channels == 2) {
        mix[(first + i) * 2] += v * (1 - pan);
        mix[(first + i) * 2 + 1] += v * pan;
      } else {
        mix[first + i] += v;
      }
    }
  }
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 12000));
  return out;
}

double Pitch(int semitone) { return 440.0 * std::pow(2.0, semitone / 12.0); }

bool PutWave(const std::string& name, const std::vector<Note>& notes, double seconds) {
  return testkit::PutGameFile("sound/" + name + ".wav", testkit::WavBytes(Render(notes, seconds, 1, kRate), 1, kRate));
}

// A tune: a melody over a bass line, `bars` bars of four beats from the scale degrees given.
std::vector<Note> Tune(const std::vector<int>& melody, const std::vector<int>& bass, double beat) {
  std::vector<Note> notes;
  for (size_t i = 0; i < melody.size(); ++i)
    if (melody[i] > -100) notes.push_back({Pitch(melody[i]), i * beat / 2, beat * 0.9, 0.32});
  for (size_t i = 0; i < bass.size(); ++i) {
    notes.push_back({Pitch(bass[i] - 24), i * beat * 2, beat * 2, 0.30});
    notes.push_back({Pitch(bass[i] - 17), i * beat * 2 + beat, beat, 0.14});
  }
  return notes;
}

bool PutMusic(int number, const std::vector<int>& melody, const std::vector<int>& bass, double beat) {
  const double seconds = bass.size() * beat * 2;
  const std::vector<int16_t> samples = Render(Tune(melody, bass, beat), seconds, 2, kRate);
  char a[32], b[32];
  std::snprintf(a, sizeof a, "music/bgm%02da.wav", number);
  std::snprintf(b, sizeof b, "music/bgm%02db.wav", number);
  // The opening part, then the part that loops: the same tune, its second half.
  const std::vector<int16_t> loop(samples.begin() + samples.size() / 2 / 2 * 2, samples.end());
  return testkit::PutGameFile(a, testkit::WavBytes(samples, 2, kRate)) &&
         testkit::PutGameFile(b, testkit::WavBytes(loop, 2, kRate));
}

// A spoken line: syllables of a voice-like tone gliding in pitch, the speaker's own register.
std::vector<int16_t> Speech(double base, int syllables, uint32_t seed) {
  const int rate = 22050;
  const double syllable = 0.16;
  std::vector<int16_t> out(static_cast<size_t>((syllables * syllable + 0.2) * rate), 0);
  for (int s = 0; s < syllables; ++s) {
    seed = seed * 1103515245u + 12345u;
    const double hz = base * (1.0 + ((seed >> 16) % 9) / 40.0 - (s == syllables - 1 ? 0.1 : 0));
    const double vowel = 500 + ((seed >> 8) % 7) * 120.0;
    const size_t first = static_cast<size_t>(s * syllable * rate);
    const size_t count = static_cast<size_t>(syllable * 0.85 * rate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      const double env = std::sin(kPi * t / (syllable * 0.85));
      const double w = 2 * kPi * hz * t;
      double v = 0;
      for (int h = 1; h <= 8; ++h) {
        const double f = h * hz;
        const double formant = std::exp(-std::pow((f - vowel) / 300.0, 2)) + 0.3 * std::exp(-std::pow((f - 2200) / 500.0, 2));
        v += (0.15 + formant) * std::sin(h * w) / h;
      }
      out[first + i] = static_cast<int16_t>(std::lround(std::clamp(v * env * 0.5, -1.0, 1.0) * 14000));
    }
  }
  return out;
}

}  // namespace

bool WriteSounds() {
  // Interface sounds: a click, a softer back click, the message chime, the setup's test sound,
  // the petals' fall; the logo's four.
  bool ok = PutWave("se001", {{Pitch(15), 0, 0.08, 0.6}, {Pitch(22), 0.04, 0.1, 0.5}}, 0.16) &&
            PutWave("se002", {{Pitch(10), 0, 0.1, 0.5}, {Pitch(3), 0.05, 0.12, 0.5}}, 0.2) &&
            PutWave("se810", {{Pitch(12), 0, 0.3, 0.5}, {Pitch(16), 0.08, 0.3, 0.5}, {Pitch(19), 0.16, 0.5, 0.5}}, 0.7) &&
            PutWave("se812", {{Pitch(7), 0, 0.4, 0.6}}, 0.45) &&
            PutWave("se817", {{Pitch(24), 0, 0.6, 0.3}, {Pitch(31), 0.1, 0.6, 0.2}}, 0.8) &&
            PutWave("logo00", {{Pitch(0), 0, 0.6, 0.4}, {Pitch(7), 0.15, 0.6, 0.4}, {Pitch(12), 0.3, 0.9, 0.4}}, 1.3) &&
            PutWave("logo01", {{Pitch(19), 0, 0.15, 0.5}}, 0.2) &&
            PutWave("logo02", {{Pitch(17), 0, 0.15, 0.5}}, 0.2) &&
            PutWave("logo03", {{Pitch(12), 0, 0.3, 0.5}, {Pitch(5), 0.1, 0.4, 0.5}}, 0.55) &&
            PutWave("logo04", {{Pitch(-5), 0, 0.25, 0.6}}, 0.3);
  if (!ok) return false;
  // The title's theme (bgm01) and the day's song (bgm02), which also carries the staff roll.
  ok = PutMusic(1, {3, 7, 10, 15, 14, 10, 7, 10, 12, 8, 5, 8, 7, 3, 7, -999,
                    3, 7, 10, 15, 17, 15, 14, 10, 12, 14, 15, 12, 10, -999, 10, -999},
                {3, -4, 0, -2, 3, -4, -2, 3}, 0.5) &&
       PutMusic(2, {0, 4, 7, 9, 7, 4, 2, 4, 5, 9, 12, 9, 7, 4, 7, -999,
                    9, 7, 5, 4, 2, 4, 5, 7, 4, 2, 0, 2, 0, -999, 0, -999},
                {0, -3, -7, -5, 0, -3, -5, 0}, 0.4);
  if (!ok) return false;
  // Voices: Lisette's ("Li") and Arlen's ("Ar") lines, and the voice setup's test voice.
  struct Line {
    const char* name;
    double base;
    int syllables;
  };
  const Line lines[] = {{"Li001", 260, 14}, {"Li002", 260, 12}, {"Li003", 270, 10}, {"Li004", 265, 8},
                        {"Li005", 255, 12}, {"Li006", 260, 12}, {"Li007", 262, 12}, {"Ar001", 130, 16},
                        {"Ar002", 125, 12}, {"Ar003", 135, 12}, {"Ar004", 128, 14}, {"Ar005", 132, 13},
                        {"Ar006", 126, 11}, {"sample", 200, 6}};
  uint32_t seed = 7;
  for (const Line& line : lines) {
    const std::vector<uint8_t> mp3 = testkit::Mp3Bytes(Speech(line.base, line.syllables, seed += 11), 1, 22050);
    if (mp3.empty()) {
      std::fprintf(stderr, "quillon-sample: the MP3 encoder is missing; the voices cannot be made.\n");
      return false;
    }
    if (!testkit::PutGameFile(std::string("voice/") + line.name + ".mp3", mp3)) return false;
  }
  // Battle voices, spoken in the battle's own sound folder: Lisette's (race 1, "a") and Arlen's
  // (race 2, "b") short calls for every kind the battle asks for, 1 to 34.
  for (int kind = 1; kind <= 34; ++kind)
    for (const auto& [letter, base] : {std::pair{'a', 262.0}, std::pair{'b', 130.0}}) {
      char name[24];
      std::snprintf(name, sizeof name, "sound/%c%02d.wav", letter, kind);
      if (!testkit::PutGameFile(name, testkit::WavBytes(Speech(base, 2 + kind % 3, seed += 5), 1, 22050)))
        return false;
    }
  // The opening movie: two seconds of the sun rising over the bay, ten frames a second.
  testkit::AviOptions movie;
  movie.codec = "mjpeg";
  movie.width = 320;
  movie.height = 240;
  movie.frames = 20;
  movie.rate = 10;
  movie.picture = [](int frame, int x, int y) -> uint32_t {
    const double sunX = 220, sunY = 150 - frame * 4.0, horizon = 160;
    const double sky = std::clamp(y / horizon, 0.0, 1.0), light = frame / 19.0;
    if (std::hypot(x - sunX, y - sunY) < 22 && y < horizon) return 0xFFE8A0;
    if (y < horizon) {
      const auto ch = [&](double night, double dawn) { return static_cast<uint32_t>(night + (dawn - night) * light * (0.4 + 0.6 * sky)); };
      return ch(20, 240) << 16 | ch(30, 150) << 8 | ch(80, 110);
    }
    const double wave = std::sin(x / 9.0 + frame * 0.6 + y * 0.3) * 0.5 + 0.5;
    const bool glitter = std::abs(x - sunX) < 30 - (y - horizon) * 0.1 && wave > 0.8;
    if (glitter) return 0xFFE0A0;
    const uint32_t b = static_cast<uint32_t>(90 + 60 * wave * light);
    return static_cast<uint32_t>(20 + 30 * light) << 16 | static_cast<uint32_t>(50 + 40 * light) << 8 | b;
  };
  return testkit::WriteAvi(testkit::GameDir() + "/movie/opn.avi", movie);
}

}  // namespace sample
