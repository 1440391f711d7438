#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix, Russian locale (code page 1251).
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-kadmar}" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export LANG="${KADMAR_WINE_LANG:-ru_RU.UTF-8}" LC_ALL="${KADMAR_WINE_LANG:-ru_RU.UTF-8}"
exec wine "$@" </dev/null
