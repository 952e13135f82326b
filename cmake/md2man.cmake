# Turns a manual written in Markdown into a man page with go-md2man:
#
#   cmake -DMD2MAN=go-md2man -DIN=docs/zoini.md -DOUT=zoini.1 -DSOURCE="zoini 0.3.0" -P md2man.cmake
#
# The Markdown is the manual as the documentation shows it: a first heading
# "# name(section)", then "## NAME", "## SYNOPSIS", ... sections. Before the
# conversion the first heading becomes the page's title line (name, section,
# SOURCE), the NAME paragraph takes the form "name - summary" that the
# manual's index reads, and links keep their text only (a page has nowhere to
# go).
file(READ "${IN}" text)
if(NOT text MATCHES "^# ([A-Za-z0-9_.-]+)\\(([0-9])\\)\n")
  message(FATAL_ERROR "${IN} does not begin with a heading \"# name(section)\"")
endif()
string(TOUPPER "${CMAKE_MATCH_1}" title)
set(section "${CMAKE_MATCH_2}")
string(FIND "${text}" "\n" firstEnd)
string(SUBSTRING "${text}" ${firstEnd} -1 text)
set(text "# ${title} ${section} \"\" \"${SOURCE}\" \"User Commands\"${text}")

if(NOT text MATCHES "\n## NAME\n+([^\n]+)\n")
  message(FATAL_ERROR "${IN} has no NAME section")
endif()
set(nameLine "${CMAKE_MATCH_1}")
string(REPLACE "`" "" plain "${nameLine}")
string(REPLACE " — " " - " plain "${plain}")
string(REPLACE "${nameLine}" "${plain}" text "${text}")

string(REGEX REPLACE "\\[([^]\n]*)\\]\\([^)\n]*\\)" "\\1" text "${text}")

get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${OUT}.md" "${text}")
execute_process(COMMAND "${MD2MAN}" -in "${OUT}.md" -out "${OUT}" RESULT_VARIABLE failed)
file(REMOVE "${OUT}.md")
if(failed)
  message(FATAL_ERROR "${MD2MAN} failed on ${IN}")
endif()
