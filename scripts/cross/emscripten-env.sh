# shellcheck shell=bash
# Environment for Debian's emscripten; source it. Its Node does not search
# Debian's module folder, so emcc's optimising passes cannot find acorn.
case ":${NODE_PATH:-}:" in
  *:/usr/share/nodejs:*) ;;
  *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;;
esac
