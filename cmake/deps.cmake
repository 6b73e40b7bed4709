# Every library the runtime links, found through pkg-config, in one place.
pkg_check_modules(GC REQUIRED IMPORTED_TARGET bdw-gc)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(FMT REQUIRED IMPORTED_TARGET fmt)
pkg_check_modules(GMP REQUIRED IMPORTED_TARGET gmp)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
set(TOLVO_CORE_DEPS PkgConfig::GC PkgConfig::UTF8PROC PkgConfig::FMT PkgConfig::GMP PkgConfig::RE2
  PkgConfig::CRYPTO Threads::Threads)

set(TOLVO_DEPS)
foreach(entry
    "GLFW glfw3" "IMGUI imgui" "STB stb" "FREETYPE freetype2" "GL gl" "X11 x11"
    "RSVG librsvg-2.0" "MD4C md4c" "NOTIFY libnotify"
    "PNG libpng" "JPEG libjpeg" "GIF libgif" "TIFF libtiff-4" "WEBP libwebp libwebpdemux"
    "ALSA alsa" "SNDFILE sndfile" "VORBIS vorbis ogg" "MPG123 libmpg123" "SAMPLERATE samplerate"
    "ABSL_TZ absl_time absl_time_zone"
    "SQLITE sqlite3" "CURL libcurl" "SSL libssl" "ZIP libzip" "ZLIB zlib")
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(POP_FRONT parts prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${parts})
  list(APPEND TOLVO_DEPS PkgConfig::${prefix})
endforeach()
