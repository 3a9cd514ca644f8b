# A session is a few process starts, and most of a start was the dynamic
# loader binding symbols across libraries. With KIT_STATIC_LIBS the
# executables take the C++ runtime and the libraries Debian ships as archives
# (pugixml, ncurses, Boost.Context) into themselves. The sanitizers need the
# shared runtime, so their presets leave it off.
if(KIT_SANITIZE OR KIT_FUZZ)
  set(kit_static_libs_default OFF)
else()
  set(kit_static_libs_default ON)
endif()
option(KIT_STATIC_LIBS "Link the executables against static libraries where Debian ships them" ${kit_static_libs_default})

if(KIT_STATIC_LIBS)
  set(Boost_USE_STATIC_LIBS ON)
endif()

# kit_quick_start(TARGET): an executable that starts often (the bench and the
# station processes) links the C++ runtime into itself.
function(kit_quick_start name)
  if(KIT_STATIC_LIBS)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# kit_find_curses(): the wide ncurses and its terminfo library, from their
# archives when KIT_STATIC_LIBS is on.
macro(kit_find_curses)
  set(CURSES_NEED_NCURSES TRUE)
  set(CURSES_NEED_WIDE TRUE)
  find_package(Curses REQUIRED)
  if(KIT_STATIC_LIBS)
    find_library(KIT_NCURSESW_ARCHIVE NAMES libncursesw.a REQUIRED)
    find_library(KIT_TINFO_ARCHIVE NAMES libtinfo.a REQUIRED)
    set(CURSES_LIBRARIES ${KIT_NCURSESW_ARCHIVE} ${KIT_TINFO_ARCHIVE})
  endif()
endmacro()
