# Copies a command script so that every line ends in CR LF, the only line end the engine knows.
# Sources keep plain line feeds; lines that already end in CR LF are left as they are.
# usage: cmake -DIN=<source> -DOUT=<target> -P ToCrlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
