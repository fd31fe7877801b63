# The man page as a build installs it (cmake -DIN=... -DOUT=... -DDOS=ON|OFF
# -P man_page.cmake): docs/kobal.1 as it is, or, for a build without
# KOBAL.COM (DOS=OFF), without the FILES entry of /usr/share/kobal/KOBAL.COM,
# from its .TP to the next macro that starts an entry or a section.
file(READ ${IN} page)
if(NOT DOS)
  string(REGEX REPLACE "\\.TP\n\\.I /usr/share/kobal/KOBAL\\.COM\n[^.][^\n]*\n([^.][^\n]*\n)*" "" stripped "${page}")
  if(stripped STREQUAL page)
    message(FATAL_ERROR "${IN}: no entry for /usr/share/kobal/KOBAL.COM to leave out")
  endif()
  set(page "${stripped}")
endif()
file(WRITE ${OUT} "${page}")
