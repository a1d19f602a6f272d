// Names of the material techniques: technique flags, combined values, the slot table, the
// forward and blend-light names, and the enumeration the shader pack builds from.
// Sections: technique flags, combined values, names, enumeration.
#include "graphics/MaterialTechName.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace KV {

// --- technique flags ---

UInt MaterialTechniqueFlags(Int t) {
  // Indexed by the technique number, so a row must stay at the position its trailing comment
  // names. MTF_TESTED and MTF_BLENDED are independent bits: the last three rows carry both, which
  // the Position pass relies on.
  static const UInt FLAGS[MATERIAL_TECHNIQUES] = {
      0,                                                         // Default
      MTF_ALPHA | MTF_TESTED,                                    // Alpha Test
      MTF_FUR,                                                   // Fur
      MTF_ALPHA | MTF_TESTED | MTF_GRASS,                        // Grass
      MTF_ALPHA | MTF_TESTED | MTF_LEAF,                         // Leaf
      MTF_ALPHA | MTF_BLENDED,                                   // Blend
      MTF_ALPHA | MTF_BLENDED | MTF_BLEND_LIGHT,                 // Blend Light
      MTF_ALPHA | MTF_BLENDED | MTF_BLEND_LIGHT | MTF_GRASS,     // Blend Light Grass
      MTF_ALPHA | MTF_BLENDED | MTF_BLEND_LIGHT | MTF_LEAF,      // Blend Light Leaf
      MTF_ALPHA | MTF_BLENDED | MTF_TESTED | MTF_BLEND_LIGHT,    // Test Blend Light
      MTF_ALPHA | MTF_BLENDED | MTF_TESTED | MTF_BLEND_LIGHT | MTF_GRASS,
      MTF_ALPHA | MTF_BLENDED | MTF_TESTED | MTF_BLEND_LIGHT | MTF_LEAF,
  };
  // The cast turns a negative number into a huge unsigned one, so a single comparison rejects both
  // ends of the range. An unknown technique has no flags and is then handled like Default.
  return UInt(t) < UInt(MATERIAL_TECHNIQUES) ? FLAGS[t] : 0;
}

// --- combined values ---

void CombineMaterialTechValues(MaterialTechValues &v, Int technique, Bool tex0, Bool size, Bool helper, Bool matrixBlend,
                               Bool blendLightRules) {
  // Reads materials, base and lit from v, so the caller fills those first; the fields assigned
  // below are overwritten. Order matters inside as well: alphaBase reads alphaTest, and bend reads
  // sizeVtx, grass and leaf.
  const UInt f = MaterialTechniqueFlags(technique);
  // With blend-light rules the material count is ignored for grass, leaf, alpha test and skinning.
  // Vertex size and fur still ask for exactly one material.
  const Bool single = blendLightRules || v.materials == 1, textured = v.base > 0;
  v.sizeVtx = size && v.materials == 1;
  v.fur = v.lit && tex0 && v.materials == 1 && (f & MTF_FUR);
  v.grass = v.lit && single && textured && (f & MTF_GRASS);
  v.leaf = v.lit && helper && single && textured && (f & MTF_LEAF);
  v.alphaTest = single && textured && (f & MTF_TESTED);
  v.alphaBase = v.alphaTest ? v.base : 0;
  // Grass and leaf exclude skinning, which is why the bent names below can put a plain 0 in the
  // skinning digit.
  v.skinned = matrixBlend && (blendLightRules || v.materials == 1) && !v.grass && !v.leaf;
  // Example: a lit Leaf material with helper, one material, base 1 and size gives leaf 1,
  // alphaTest 1, alphaBase 1, skinned 0 and bend 3; without size, bend is 2.
  v.bend = v.grass ? 1 : v.leaf ? (v.sizeVtx ? 3 : 2) : 0;
  // These three come from the technique alone, whatever textures are set. alphaTested can
  // therefore be true while alphaTest is false, as for a tested technique with base 0.
  v.blended = (f & MTF_BLENDED) != 0;
  v.blendLight = (f & MTF_BLEND_LIGHT) != 0;
  v.alphaTested = (f & MTF_TESTED) != 0;
}

// --- names ---

namespace {

// A technique as its file, prefix and one decimal digit per switch.
struct TechDigits {
  CChar8 *file = nullptr, *prefix = "T";
  Int count = 0;
  // Eleven is the length of the longest list passed to Set, the Deferred one. Set does no bounds
  // check, so a longer list needs a larger array here.
  Byte d[11] = {};
};

// Digits are stored in list order, and that order is part of the technique name: it has to match
// the names in the shader file.
void Set(TechDigits &t, CChar8 *file, CChar8 *prefix, std::initializer_list<Int> digits) {
  t.file = file;
  t.prefix = prefix;
  t.count = 0;
  for (Int x : digits) t.d[t.count++] = Byte(x);
}

// The slot table. Every name of the material families comes from here.
Bool SlotDigits(Int pass, const MaterialTechValues &v, TechDigits &t) {
  // Returns false when the pass has no technique for these values, in which case t is left as it
  // was. Passes outside 0 to 10 also end there. The values must already be combined, since bend,
  // fur and alphaBase are read as they stand.
  const Int S = v.select, textured = v.base > 0;
  switch (pass) {
    case 0:
      if (v.blended) return false;
      // Bent is tested before lit because bent values are lit too. In the lit branch several
      // materials collapse the base digit to 1, so 2 materials with base 2 and 2 materials with
      // base 1 share one name.
      if (v.bend)
        Set(t, "Simple", "T", {0, v.materials, v.base, 1, v.alphaTest, 0, v.bend, S, 0});
      else if (v.lit)
        Set(t, "Simple", "T", {v.skinned, v.materials, v.materials > 1 ? 1 : v.base, 1, v.alphaTest, v.colorVtx, 0, S, 0});
      else
        Set(t, "Simple", "T", {v.skinned, 1, 0, 0, 0, v.colorVtx, 0, S, 0});
      return true;
    case 1:
      if (v.bend || v.alphaTest || v.blended) return false;
      Set(t, "Early Z", "T", {v.skinned});
      return true;
    case 2:
    case 3:
      if (v.blended) return false;
      // Fur goes to its own file before the other kinds are considered. Bent values cap bump at 2,
      // so grass with base 2 and bump 4 gives the digits 0 1 2 2 1 0 0 0 0 1 0.
      if (v.fur)
        Set(t, "Fur", "Base", {v.skinned, textured});
      else if (v.bend)
        Set(t, "Deferred", "T", {0, v.materials, v.base, std::min<Int>(v.bump, 2), v.alphaTest, 0, 0, 0, 0, v.bend, 0});
      else if (v.lit)
        Set(t, "Deferred", "T",
            {v.skinned, v.materials, v.base, v.bump, v.alphaTest, v.detail, v.macro, v.reflect, v.colorVtx, 0, 0});
      else
        Set(t, "Deferred", "T", {v.skinned, 1, 0, 0, 0, 0, 0, 0, v.colorVtx, 0, 0});
      return true;
    case 4:
      // Needs a light map colour and a single material. Level 0 is still a valid digit, so the
      // colour, not the level, decides whether the pass draws.
      if (v.bend || v.blended || v.materials > 1 || !v.lightMapColor) return false;
      Set(t, "Ambient", "T", {v.skinned, v.lightMapLevel, v.alphaBase});
      return true;
    case 5:
      Set(t, "Tattoo", "T", {v.skinned, 0});
      return true;
    case 6:
      if (v.bend || v.blended) return false;
      Set(t, "Set Color", "T", {v.skinned, v.alphaBase, 0});
      return true;
    case 7:
      if (v.bend) return false;
      Set(t, "Behind", "T", {v.skinned, v.alphaBase});
      return true;
    case 8:
      if (!v.fur) return false;
      Set(t, "Fur", "Soft", {v.skinned, v.sizeVtx, textured});
      return true;
    case 9:
      // Turns away only blend-light techniques; it does not ask for blended, so opaque values get
      // a name here too.
      if (v.blendLight) return false;
      Set(t, "Blend", "T", {v.skinned, v.colorVtx, v.reflect, v.base});
      return true;
    case 10:
      // A blended material takes part only if its technique also tests alpha. The third digit is
      // set when the test is really active and the technique is a blend-light one.
      if (v.blended && !v.alphaTested) return false;
      Set(t, "Position", "T", {v.skinned, v.alphaBase, v.alphaTest && v.blendLight, v.bend, 0});
      return true;
  }
  return false;
}

AnsiStr NameOf(CChar8 *prefix, const Byte *digits, Int count) {
  // Widens the bytes to the type TechNameOf takes. The longest caller is ForwardTechName with 19
  // digits, so the 20 entries suffice; count is not checked.
  UInt s[20];
  for (Int i = 0; i < count; i++) s[i] = digits[i];
  return AnsiStr(TechNameOf(prefix, s, count));
}

// The nine light switches of a forward slot.
void ForwardLights(Int slot, Byte l[9]) {
  std::memset(l, 0, 9);
  if (slot == FWD_DIR) l[0] = 1;
  if (slot >= FWD_DIR_SHD1 && slot <= FWD_DIR_SHD6) {
    Int n = slot - FWD_DIR_SHD1 + 1;
    // Rounds the shadow-map count up to an even number: 1 and 2 give 2, 3 and 4 give 4, 5 and 6
    // give 6. Neighbouring slots such as FWD_DIR_SHD1 and FWD_DIR_SHD2 therefore share one
    // technique.
    l[0] = 1, l[1] = 1, l[2] = Byte((n + 1) & ~1);
  }
  if (slot == FWD_POINT || slot == FWD_POINT_SHD) l[3] = 1, l[4] = slot == FWD_POINT_SHD;
  if (slot == FWD_SQR || slot == FWD_SQR_SHD) l[5] = 1, l[6] = slot == FWD_SQR_SHD;
  if (slot == FWD_CONE || slot == FWD_CONE_SHD) l[7] = 1, l[8] = slot == FWD_CONE_SHD;
}

} // namespace

// Returns the file and puts the technique in name, or returns null with an empty name when the
// pass skips these values. The returned pointer is a string literal, so it outlives the local
// digits.
CChar8 *MaterialTechName(Int pass, const MaterialTechValues &v, AnsiStr &name) {
  TechDigits t;
  if (!SlotDigits(pass, v, t)) {
    name = "";
    return nullptr;
  }
  name = NameOf(t.prefix, t.d, t.count);
  return t.file;
}

// Keeps only what forward techniques differ by, so materials that differ elsewhere share a set.
// Bent values drop detail, reflection and vertex colour; unlit ones keep just skinning. Unused
// bytes stay 0, which keeps equal keys equal byte for byte. Bump is copied uncapped.
ForwardKey MaterialForwardKey(const MaterialTechValues &v) {
  ForwardKey k = {};
  Byte *b = k.k;
  if (v.bend) {
    b[1] = v.materials, b[2] = v.base, b[3] = v.bump, b[4] = v.alphaTest, b[8] = v.bend;
  } else if (v.lit) {
    b[0] = v.skinned, b[1] = v.materials, b[2] = v.base, b[3] = v.bump, b[4] = v.alphaTest, b[5] = v.detail,
    b[6] = v.reflect, b[7] = v.colorVtx;
  } else {
    b[0] = v.skinned, b[1] = 1;
  }
  return k;
}

// The last byte follows select only for path setting 2; any other setting fixes it at 1. The
// remaining bytes go into the name in this same order.
BlendLightKey MaterialBlendLightKey(const MaterialTechValues &v, Int pathSetting) {
  BlendLightKey k = {{v.skinned, v.colorVtx, v.base, v.bump, v.alphaTest, v.bend, Byte(pathSetting == 2 ? v.select : 1)}};
  return k;
}

// Joins nine key bytes, nine light switches and the tenth key byte into 19 digits. A bump byte of
// 0 means unlit: the lights are then cleared, so every slot of such a key yields the same name.
AnsiStr ForwardTechName(const ForwardKey &key, Int slot) {
  Byte d[19];
  std::memcpy(d, key.k, 9);
  Bool unlit = key.k[3] == 0;
  ForwardLights(unlit ? FWD_NONE : slot, d + 9);
  d[18] = unlit ? 0 : key.k[9];
  return NameOf("T", d, 19);
}

// The seven key bytes are followed by the shadow-map count, which is the index into
// BlendLightTechSet::techs.
AnsiStr BlendLightTechName(const BlendLightKey &key, Int shadows) {
  Byte d[8];
  std::memcpy(d, key.k, 7);
  d[7] = Byte(shadows);
  return NameOf("T", d, 8);
}

// --- enumeration ---

CChar8 *const MaterialTechFiles[MATERIAL_TECH_FILES] = {"Simple", "Early Z",  "Deferred", "Fur",     "Ambient", "Tattoo",
                                                        "Set Color", "Behind", "Blend",    "Position", "Forward", "Blend Light"};

namespace {

enum EnumRules { ENUM_SLOTS, ENUM_FORWARD, ENUM_BLEND_LIGHT };

// Calls each(v) for every combination of counted values the rules can give, combined. The limits
// follow from the rules: bump levels above 1 need base0 and base1 (base 2), parallax and detail
// need full detail and macro a lower level, several materials clear reflection, light maps and
// the fourth bump level; the forward rules cap bump at 2, drop macro and clear detail with several
// materials; the blend-light rules
// count the main material only and need normals.
template <typename F> void EachValues(EnumRules rules, F each) {
  // The loops only have to cover every reachable value; repeats are harmless because the callers
  // collect into sets. A new material value or a relaxed rule needs a matching change here, or its
  // names will be absent from the list.
  const Bool forward = rules == ENUM_FORWARD, bl = rules == ENUM_BLEND_LIGHT;
  for (Int tech = 0; tech < MATERIAL_TECHNIQUES; tech++)
    for (Int materials = 1; materials <= (bl ? 1 : 3); materials++)
      for (Int base = 0; base <= 2; base++)
        for (Int lit = bl ? 1 : 0; lit <= 1; lit++)
          for (Int bump = 0; bump <= (lit ? (forward || bl ? 2 : 5) : 0); bump++) { // 0 with normals: no set
            if (bump >= 2 && base != 2) continue;
            if (bump == 4 && materials > 1) continue;
            for (Int full = 0; full <= 1; full++) {
              if (bump >= 3 && !full) continue;
              for (Int tex0 = 0; tex0 <= 1; tex0++) {
                if ((base > 0 || bump >= 2) && !tex0) continue;
                for (Int detail = 0; detail <= (bl ? 0 : 1); detail++) {
                  if (detail && (!full || !tex0 || (forward && materials > 1))) continue;
                  for (Int macro = 0; macro <= (forward || bl ? 0 : 1); macro++) {
                    if (macro && (full || !tex0)) continue;
                    for (Int reflect = 0; reflect <= 1; reflect++) {
                      if (reflect && (!tex0 || materials > 1)) continue;
                      // Bit 0 is vertex colour, bit 1 size, bit 2 helper and bit 3 matrix blend,
                      // so 5 means colour with helper.
                      for (Int bits = 0; bits < 16; bits++) { // colour, size, helper, matrix + blend
                        for (Int lml = 0; lml <= (materials > 1 || bl ? 0 : 2); lml++) {
                          if (lml == 1 && !tex0) continue;
                          for (Int lmc = 0; lmc <= (materials > 1 || bl ? 0 : 1); lmc++)
                            for (Int select = 0; select <= 1; select++) {
                              MaterialTechValues v;
                              v.materials = Byte(materials), v.base = Byte(base), v.bump = Byte(bump);
                              v.detail = Byte(detail), v.macro = Byte(macro), v.reflect = Byte(reflect);
                              v.lit = Byte(lit), v.colorVtx = Byte(bits & 1);
                              v.lightMapLevel = Byte(lml), v.lightMapColor = Byte(lmc), v.select = Byte(select);
                              CombineMaterialTechValues(v, tech, tex0, bits & 2, bits & 4, bits & 8, bl);
                              each(v, full != 0);
                            }
                        }
                      }
                    }
                  }
                }
              }
            }
          }
}

} // namespace

// Fills names sorted and without duplicates. An unknown or null file returns false and leaves the
// list empty.
Bool MaterialTechNames(CChar8 *file, Memc<AnsiStr> &names) {
  names.clear();
  std::set<std::string> found;
  const std::string want = file ? file : "";
  if (want == "Forward") {
    std::set<std::string> keys;
    EachValues(ENUM_FORWARD, [&](const MaterialTechValues &v, Bool) {
      if (v.blended) return;
      ForwardKey k = MaterialForwardKey(v);
      // The explicit length keeps zero bytes inside the key; building from a plain C string would
      // stop at the first one.
      keys.insert(std::string(reinterpret_cast<const char *>(k.k), sizeof(k.k)));
    });
    for (const std::string &bytes : keys) {
      ForwardKey k;
      std::memcpy(k.k, bytes.data(), sizeof(k.k));
      for (Int slot = 0; slot < FORWARD_SLOTS; slot++) found.insert(ForwardTechName(k, slot).text());
    }
  } else if (want == "Blend Light") {
    std::set<std::string> keys;
    EachValues(ENUM_BLEND_LIGHT, [&](const MaterialTechValues &v, Bool) {
      for (Int path = 1; path <= 2; path++) {
        BlendLightKey k = MaterialBlendLightKey(v, path);
        keys.insert(std::string(reinterpret_cast<const char *>(k.k), sizeof(k.k)));
      }
    });
    for (const std::string &bytes : keys) {
      BlendLightKey k;
      std::memcpy(k.k, bytes.data(), sizeof(k.k));
      // With a last key byte of 0 only the unshadowed name exists; otherwise there is one for each
      // count from 0 to 6.
      for (Int n = 0; n <= (k.k[6] ? 6 : 0); n++) found.insert(BlendLightTechName(k, n).text());
    }
  } else {
    Bool known = false;
    for (CChar8 *f : MaterialTechFiles) known |= want == f;
    if (!known) return false;
    // Digits packed into a number first: the sweep meets each name many times.
    std::set<unsigned long long> seen;
    EachValues(ENUM_SLOTS, [&](const MaterialTechValues &v, Bool full) {
      for (Int pass = 0; pass <= 10; pass++) {
        if (pass == 3 && full) continue; // slot 3 is never full detail
        TechDigits t{};
        if (!SlotDigits(pass, v, t) || want != t.file) continue;
        unsigned long long packed = t.prefix[0];
        // Base 8 works because no digit exceeds 5. Eleven digits take 33 bits, and the prefix
        // letter above them keeps the Base and Soft names of Fur apart.
        for (Int i = 0; i < t.count && i < Int(sizeof(t.d)); i++) packed = packed * 8 + t.d[i];
        if (seen.insert(packed).second) found.insert(NameOf(t.prefix, t.d, t.count).text());
      }
    });
  }
  for (const std::string &n : found) names.add(AnsiStr(n.c_str()));
  return true;
}

} // namespace KV
