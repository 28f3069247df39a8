/*
 * Defines the texts under which categories, properties and libraries are known, so that code in
 * different places uses the same spelling. The instance accessors and the built-in simple template
 * both take their property keys from here. The property set looks keys up by exact text, so
 * changing one here means that data still written with the old text is no longer found.
 */
#include "MaterialKeys.h"

// Pointers to literals only: these are constant-initialised, never dynamically, so their
// order against other static initialisers does not matter.
namespace qel {

// Category names: the template an appearance belongs to.
const char* const CATEGORY_SIMPLE = "Simple";
// A const at namespace scope has internal linkage by default, so a new name also needs an extern
// declaration in MaterialKeys.h before other sources can use it.
const char* const CATEGORY_CONCRETE = "Concrete";
const char* const CATEGORY_GENERIC = "Generic";
const char* const CATEGORY_GLASS = "Glass";
const char* const CATEGORY_METAL = "Metal";
const char* const CATEGORY_BRICK = "Brick";
const char* const CATEGORY_PLASTIC = "Plastic";
const char* const CATEGORY_WOOD = "Wood";
const char* const CATEGORY_PAINT = "Paint";
const char* const CATEGORY_CARPET = "Carpet";
const char* const CATEGORY_WALLPAPER = "Wallpaper";
const char* const CATEGORY_FOUNDATION_SOIL = "FoundationSoil";
const char* const CATEGORY_FIELD = "Field";
const char* const CATEGORY_STONE = "Stone";
const char* const CATEGORY_ROOF = "Roof";
const char* const CATEGORY_TILES_PLAIN = "TilesPlain";
const char* const CATEGORY_MEASURES = "Measures";
const char* const CATEGORY_METAL_SIMPLE = "MetalSimple";
const char* const CATEGORY_LEATHER = "Leather";
const char* const CATEGORY_GROUND = "Ground";
const char* const CATEGORY_WATER = "Water";
const char* const CATEGORY_EMISSION = "Emission";

// Property keys of the well-known properties of an appearance.
const char* const PROP_NAME = "name";
const char* const PROP_ID = "id";
// Holds the category name in an instance, as SetCategory writes it; a template file gives its own
// under "category".
const char* const PROP_TEMPLATE = "template";
const char* const PROP_TAGS = "tags";
const char* const PROP_EDIT_TYPE = "edit_type";
const char* const PROP_DIFFUSE_COLOR = "diffuse_color";
const char* const PROP_SPECULAR_COLOR = "specular_color";
const char* const PROP_AMBIENT_COLOR = "ambient_color";
const char* const PROP_SHININESS = "shininess";
const char* const PROP_IOR = "ior";
const char* const PROP_ROUGHNESS = "roughness";
const char* const PROP_METALLIC = "metallic";
// Switches PROP_DIFFUSE_TEXTURE on and off, although the key says base. The switches are written
// in camel case and the texture keys with underscores, so one cannot be derived from the other.
const char* const PROP_USE_BASE_TEXTURE = "useBaseTexture";
const char* const PROP_ENABLE_NORMAL = "enableNormal";
const char* const PROP_ENABLE_BUMP = "enableBump";
const char* const PROP_ENABLE_SPECULAR = "enableSpecular";
const char* const PROP_ENABLE_ROUGHNESS = "enableRoughness";
const char* const PROP_DIFFUSE_TEXTURE = "diffuse_texture";
const char* const PROP_NORMAL_TEXTURE = "normal_texture";
const char* const PROP_BUMP_TEXTURE = "bump_texture";
const char* const PROP_SPECULAR_TEXTURE = "specular_texture";
const char* const PROP_ROUGHNESS_TEXTURE = "roughness_texture";
const char* const PROP_USE_ENVIRONMENT_MAP = "useEnvironmentMap";
const char* const PROP_ENABLE_IBL = "enableIBL";
// Optional: where it exists, GetTransparent prefers it to the alpha of the diffuse colour.
const char* const PROP_TRANSPARENT = "transparent";
const char* const PROP_LIGHT_COLOR = "lightColor";
const char* const PROP_LIGHT_POWER = "lightPower";
const char* const PROP_TEXTURE_FILE = "texture_file";

// Names of the libraries the library manager keeps.
const char* const LIBRARY_USER = "Customer Library";
const char* const LIBRARY_SYSTEM = "System Library";
const char* const LIBRARY_FAVORITE = "Favorite Library";

}  // namespace qel
