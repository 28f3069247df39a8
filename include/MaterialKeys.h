// The shared key constants: category names, the keys of the well-known appearance properties
// and the names of the libraries, for the library itself and for the host.
//
// Each constant is a pointer to a string literal, constant-initialised, so it is ready before
// any static initialiser of the library or of the host runs; it converts to std::string
// wherever one is expected. Compare with std::string, not with another character pointer.
#pragma once

#include "VernithExport.h"

namespace qel {

// Category names: the template an appearance belongs to.
extern VERNITH_API const char* const CATEGORY_SIMPLE;
extern VERNITH_API const char* const CATEGORY_CONCRETE;
extern VERNITH_API const char* const CATEGORY_GENERIC;
extern VERNITH_API const char* const CATEGORY_GLASS;
extern VERNITH_API const char* const CATEGORY_METAL;
extern VERNITH_API const char* const CATEGORY_BRICK;
extern VERNITH_API const char* const CATEGORY_PLASTIC;
extern VERNITH_API const char* const CATEGORY_WOOD;
extern VERNITH_API const char* const CATEGORY_PAINT;
extern VERNITH_API const char* const CATEGORY_CARPET;
extern VERNITH_API const char* const CATEGORY_WALLPAPER;
extern VERNITH_API const char* const CATEGORY_FOUNDATION_SOIL;
extern VERNITH_API const char* const CATEGORY_FIELD;
extern VERNITH_API const char* const CATEGORY_STONE;
extern VERNITH_API const char* const CATEGORY_ROOF;
extern VERNITH_API const char* const CATEGORY_TILES_PLAIN;
extern VERNITH_API const char* const CATEGORY_MEASURES;
extern VERNITH_API const char* const CATEGORY_METAL_SIMPLE;
extern VERNITH_API const char* const CATEGORY_LEATHER;
extern VERNITH_API const char* const CATEGORY_GROUND;
extern VERNITH_API const char* const CATEGORY_WATER;
extern VERNITH_API const char* const CATEGORY_EMISSION;

// Property keys of the well-known properties of an appearance.
extern VERNITH_API const char* const PROP_NAME;
extern VERNITH_API const char* const PROP_ID;
extern VERNITH_API const char* const PROP_TEMPLATE;
extern VERNITH_API const char* const PROP_TAGS;
extern VERNITH_API const char* const PROP_EDIT_TYPE;
extern VERNITH_API const char* const PROP_DIFFUSE_COLOR;
extern VERNITH_API const char* const PROP_SPECULAR_COLOR;
extern VERNITH_API const char* const PROP_AMBIENT_COLOR;
extern VERNITH_API const char* const PROP_SHININESS;
extern VERNITH_API const char* const PROP_IOR;
extern VERNITH_API const char* const PROP_ROUGHNESS;
extern VERNITH_API const char* const PROP_METALLIC;
extern VERNITH_API const char* const PROP_USE_BASE_TEXTURE;
extern VERNITH_API const char* const PROP_ENABLE_NORMAL;
extern VERNITH_API const char* const PROP_ENABLE_BUMP;
extern VERNITH_API const char* const PROP_ENABLE_SPECULAR;
extern VERNITH_API const char* const PROP_ENABLE_ROUGHNESS;
extern VERNITH_API const char* const PROP_DIFFUSE_TEXTURE;
extern VERNITH_API const char* const PROP_NORMAL_TEXTURE;
extern VERNITH_API const char* const PROP_BUMP_TEXTURE;
extern VERNITH_API const char* const PROP_SPECULAR_TEXTURE;
extern VERNITH_API const char* const PROP_ROUGHNESS_TEXTURE;
extern VERNITH_API const char* const PROP_USE_ENVIRONMENT_MAP;
extern VERNITH_API const char* const PROP_ENABLE_IBL;
extern VERNITH_API const char* const PROP_TRANSPARENT;
extern VERNITH_API const char* const PROP_LIGHT_COLOR;
extern VERNITH_API const char* const PROP_LIGHT_POWER;
extern VERNITH_API const char* const PROP_TEXTURE_FILE;

// Names of the libraries the library manager keeps.
extern VERNITH_API const char* const LIBRARY_USER;
extern VERNITH_API const char* const LIBRARY_SYSTEM;
extern VERNITH_API const char* const LIBRARY_FAVORITE;

}  // namespace qel
