#pragma once
// FreeType and HarfBuzz, opened when the first font is: a program that draws no text (a headless
// ride) does not load them, nor the image and compression libraries they pull in.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <string>

namespace skarvel::gl {

// The entry points the text code uses, named without their "FT_" and "hb_" prefixes.
struct FreeTypeApi {
    decltype(&::FT_Init_FreeType) Init_FreeType = nullptr;
    decltype(&::FT_Done_FreeType) Done_FreeType = nullptr;
    decltype(&::FT_New_Face) New_Face = nullptr;
    decltype(&::FT_Done_Face) Done_Face = nullptr;
    decltype(&::FT_Set_Pixel_Sizes) Set_Pixel_Sizes = nullptr;
    decltype(&::FT_Load_Glyph) Load_Glyph = nullptr;
};

struct HarfBuzzApi {
    decltype(&::hb_blob_create_from_file) blob_create_from_file = nullptr;
    decltype(&::hb_blob_destroy) blob_destroy = nullptr;
    decltype(&::hb_face_create) face_create = nullptr;
    decltype(&::hb_face_destroy) face_destroy = nullptr;
    decltype(&::hb_font_create) font_create = nullptr;
    decltype(&::hb_font_destroy) font_destroy = nullptr;
    decltype(&::hb_font_get_nominal_glyph) font_get_nominal_glyph = nullptr;
    decltype(&::hb_buffer_create) buffer_create = nullptr;
    decltype(&::hb_buffer_destroy) buffer_destroy = nullptr;
    decltype(&::hb_buffer_clear_contents) buffer_clear_contents = nullptr;
    decltype(&::hb_buffer_add_codepoints) buffer_add_codepoints = nullptr;
    decltype(&::hb_buffer_set_direction) buffer_set_direction = nullptr;
    decltype(&::hb_buffer_set_language) buffer_set_language = nullptr;
    decltype(&::hb_buffer_set_script) buffer_set_script = nullptr;
    decltype(&::hb_buffer_get_glyph_infos) buffer_get_glyph_infos = nullptr;
    decltype(&::hb_buffer_get_glyph_positions) buffer_get_glyph_positions = nullptr;
    decltype(&::hb_language_from_string) language_from_string = nullptr;
    decltype(&::hb_script_get_horizontal_direction) script_get_horizontal_direction = nullptr;
    decltype(&::hb_shape) shape = nullptr;
    decltype(&::hb_unicode_funcs_get_default) unicode_funcs_get_default = nullptr;
    decltype(&::hb_unicode_general_category) unicode_general_category = nullptr;
    decltype(&::hb_unicode_script) unicode_script = nullptr;
};

// The loaded libraries, or null with *error saying why. The first call decides.
const FreeTypeApi* FreeType(std::string* error = nullptr);
const HarfBuzzApi* HarfBuzz(std::string* error = nullptr);

}  // namespace skarvel::gl
