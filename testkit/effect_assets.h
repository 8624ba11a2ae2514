// The effect toolkit's files in a game folder: world sprite files with every label the effects
// play and known durations, textures, short sounds and models, written from a manifest that the
// technique effects extend; pictures are filled with the colour of their colour code. Hostile
// variants leave a file out or break it the way the loaders see broken files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// RGB of the toolkit's colour codes 0 to 9 (r, g, b, y, p, o, w, s, w darkening, f fire).
uint32_t EffectCodeColour(int code);

struct EffectLabelSpec {
  std::string label;
  int patterns = 1;  // each lasts patternMs
  int patternMs = 100;
};
struct EffectSpriteSpec {
  std::string file;  // "fxspark.spk"
  int colourCode = 0;
  int size = 16;  // square picture, centred on the sprite's position
  std::vector<EffectLabelSpec> labels;
};
struct EffectTextureSpec {
  std::string name;  // below texture\, a BMP
  int colourCode = 0;
  int size = 32;
  bool glow = false;  // a round glow fading to black at the rim instead of a flat square
  bool disc = false;  // a disc of the colour on black (the colour key) instead of a square
  bool stars = false;  // a few points of the colour on black (a star field to repeat)
  bool beams = false;  // a vertical beam on the left half and a round glow on each right quarter
};
struct EffectSoundSpec {
  std::string name;  // below sound\ as name.wav
  int ms = 100;
};
struct EffectModelSpec {
  std::string name;  // below model\; by default a cube of side 2 about the origin
  int colourCode = 0;
  // A box of these half extents about centre (a technique's own shape and size).
  float half[3] = {1, 1, 1};
  float centre[3] = {0, 0, 0};
  // When set, the model's texture: a swatch of the colour written below model\ and mapped
  // once over every face.
  std::string texture = "";
  bool keyed = false;  // the texture a disc on black, the colour key
};
// A movie below movie\ as name.avi ("MeteoStrike"; a trailing ".avi" in the name is dropped),
// small frames at 15 per second lasting ms (at least one frame).
struct EffectMovieSpec {
  std::string name;
  int ms = 1000;
};

struct EffectAssetManifest {
  std::vector<EffectSpriteSpec> sprites;
  std::vector<EffectTextureSpec> textures;
  std::vector<EffectSoundSpec> sounds;
  std::vector<EffectModelSpec> models;
  std::vector<EffectMovieSpec> movies;
};

// The toolkit's own files: "fxspark.spk" (SPARK 3 x 100 ms, GLOW looping 2 x 100 ms),
// "fxunit.spk" (a unit of every chant slot: STAND, DAMAGE, FAINT, FREEZE, STONE, ARIA1..10,
// CAST1..10, each 300 ms), texture "fxflash.bmp", sounds "se900" (100 ms) and "se901" (500 ms),
// model "fxcube.bqm"; and the primitives' textures: glows "fxglow_w.bmp", "fxglow_r.bmp",
// "fxglow_b.bmp", "fxglow_y.bmp" (64), flat "fxbolt.bmp" (code 7, 16) and "fxband.bmp"
// (code 5).
EffectAssetManifest ToolkitAssetManifest();
// The rows of the toolkit's ready-made parts, which ToolkitAssetManifest includes: "light_r.spk"
// to "light_f.spk" (L, SS, S, M; looping 2 x 100 ms), "twinkle.spk" (TWINKLE_R..S, 3 x 100 ms),
// "smoke_r/g/s/p.spk" (SMOKE 4 x 100 ms), "boom01a.spk" (BOOM 3 x 100 ms), "light1.spk" and
// "light2.spk" (light, spark), "shock.spk" (SHOCK), "explode3.spk" and "explode2.spk"
// (EXPLODE 4 x 100 ms), "thunder3.spk" (THUNDER3 5 x 100 ms); textures "effect06.bmp",
// "effect07.bmp", "effect12.bmp", "effect24.bmp", "thunder.bmp", "tes.bmp"; sounds "se063" and
// "se064".
void AddToolkitPartsAssets(EffectAssetManifest* m);
// The rows of the screen and strike pieces, which ToolkitAssetManifest includes: portrait tiles
// "ciCC_KK.bmp" (discs of colour code CC - 1 on black), band "ef02.bmp", textures "effect02.bmp",
// "shadow.bmp", "cloud.bmp" (discs), sprites "light.spk", "explode00/02/04.spk", "amulet01b.spk"
// and their sounds, each sound of a length of its own.
void AddScreenStrikeAssets(EffectAssetManifest* m);
// Length in ms of a sound of the manifest, -1 when it has none of the name.
int EffectSoundMs(const EffectAssetManifest& m, const std::string& name);
// Duration of one pass of a label of the manifest, -1 when it has no such label.
int EffectLabelMs(const EffectAssetManifest& m, const std::string& file, const std::string& label);

// What one technique effect's score loads (the toolkit's files it uses are in the toolkit's
// manifest): sprite files, textures, sounds by name, models and movies. A movie is named
// "NAME:ms" (its length; "NAME" alone lasts 1000 ms). A model named in TechniqueModelShapes
// takes its shape from there, else it is the toolkit's cube.
struct TechniqueAssetRow {
  int effectId;  // table ids; -1 the spell hit, -2 the hit spark
  std::vector<std::string> sprites, textures, sounds, models, movies;
};
const std::vector<TechniqueAssetRow>& TechniqueAssetRows();
// Models of a shape of their own, by name as in the rows (matched in any case).
const std::vector<EffectModelSpec>& TechniqueModelShapes();
// Splits a row's "NAME:ms" movie entry.
EffectMovieSpec TechniqueMovieSpec(const std::string& entry);
// The toolkit's manifest with every row's files added once (sprites with one label per name
// the effects play, textures as colour swatches ("star02.bmp" a star field), 200 ms sounds,
// models as the toolkit's cube or
// their shape, movies of their lengths).
EffectAssetManifest TechniqueAssetManifest();

enum class EffectAssetFault {
  None,
  Missing,          // the file is not written
  LabelMissing,     // a sprite file without its first label
  TruncatedBitmap,  // a sprite's or texture's picture cut short
  RefusedWave,      // a WAV whose format the mixer refuses
};
// Writes every file of the manifest below the program folder; `fault` applies to the file
// named `target` (a sprite, texture, sound, model or movie name as in the manifest). False when a file
// cannot be written.
bool WriteEffectAssets(const EffectAssetManifest& m, EffectAssetFault fault = EffectAssetFault::None,
                       const std::string& target = "");

}  // namespace testkit
