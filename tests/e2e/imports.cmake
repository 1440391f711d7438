# kadmar.exe is a GUI-subsystem program that needs no DLL beside it, and imports only what
# Windows never looks for in the program's folder: the KnownDLLs of Windows 7 (the oldest it
# runs on), and COMCTL32, which its manifest takes from the side-by-side store. Any other system
# DLL is bound at run time from the system folder (base/system_dll_win32.h), so that a DLL of its
# name put beside the program on a share is never loaded.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
if(NOT dump MATCHES "Subsystem[\t ]+00000002")
  message(FATAL_ERROR "not the Windows GUI subsystem")
endif()
if(NOT dump MATCHES "file format pei-i386")
  message(FATAL_ERROR "not a 32-bit program")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
set(system advapi32 clbcatq comdlg32 difxapi gdi32 iertutil imagehlp imm32 kernel32 lpk msctf
  msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi urlmon user32
  usp10 wininet wldap32 ws2_32 comctl32)
foreach(line IN LISTS dlls)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  if(NOT base IN_LIST system AND NOT dll IN_LIST system)
    message(FATAL_ERROR "imports ${dll}, which Windows may look for in the program's folder")
  endif()
endforeach()
message(STATUS "imports: ${dlls}")
