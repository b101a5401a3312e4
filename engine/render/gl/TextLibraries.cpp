#include "engine/render/gl/TextLibraries.h"

#include "engine/platform/SharedLibrary.h"

namespace skarvel::gl {

const FreeTypeApi* FreeType(std::string* error) {
    static SharedLibrary& library = *new SharedLibrary("libfreetype.so.6", "libfreetype6");
    static FreeTypeApi api;
    static const bool ok = [] {
        SharedLibrary& l = library;
        return l.Open() && l.Bind(api.Init_FreeType, "FT_Init_FreeType") && l.Bind(api.Done_FreeType, "FT_Done_FreeType") &&
               l.Bind(api.New_Face, "FT_New_Face") && l.Bind(api.Done_Face, "FT_Done_Face") &&
               l.Bind(api.Set_Pixel_Sizes, "FT_Set_Pixel_Sizes") && l.Bind(api.Load_Glyph, "FT_Load_Glyph");
    }();
    if (!ok && error) *error = library.error();
    return ok ? &api : nullptr;
}

const HarfBuzzApi* HarfBuzz(std::string* error) {
    static SharedLibrary& library = *new SharedLibrary("libharfbuzz.so.0", "libharfbuzz0b");
    static HarfBuzzApi api;
    static const bool ok = [] {
        SharedLibrary& l = library;
        HarfBuzzApi& a = api;
        return l.Open() && l.Bind(a.blob_create_from_file, "hb_blob_create_from_file") &&
               l.Bind(a.blob_destroy, "hb_blob_destroy") && l.Bind(a.face_create, "hb_face_create") &&
               l.Bind(a.face_destroy, "hb_face_destroy") && l.Bind(a.font_create, "hb_font_create") &&
               l.Bind(a.font_destroy, "hb_font_destroy") && l.Bind(a.font_get_nominal_glyph, "hb_font_get_nominal_glyph") &&
               l.Bind(a.buffer_create, "hb_buffer_create") && l.Bind(a.buffer_destroy, "hb_buffer_destroy") &&
               l.Bind(a.buffer_clear_contents, "hb_buffer_clear_contents") &&
               l.Bind(a.buffer_add_codepoints, "hb_buffer_add_codepoints") &&
               l.Bind(a.buffer_set_direction, "hb_buffer_set_direction") &&
               l.Bind(a.buffer_set_language, "hb_buffer_set_language") &&
               l.Bind(a.buffer_set_script, "hb_buffer_set_script") &&
               l.Bind(a.buffer_get_glyph_infos, "hb_buffer_get_glyph_infos") &&
               l.Bind(a.buffer_get_glyph_positions, "hb_buffer_get_glyph_positions") &&
               l.Bind(a.language_from_string, "hb_language_from_string") &&
               l.Bind(a.script_get_horizontal_direction, "hb_script_get_horizontal_direction") &&
               l.Bind(a.shape, "hb_shape") && l.Bind(a.unicode_funcs_get_default, "hb_unicode_funcs_get_default") &&
               l.Bind(a.unicode_general_category, "hb_unicode_general_category") &&
               l.Bind(a.unicode_script, "hb_unicode_script");
    }();
    if (!ok && error) *error = library.error();
    return ok ? &api : nullptr;
}

}  // namespace skarvel::gl
