# Shared by the root wrapper and the scripts: install what the build needs
# when it is missing, and configure a build folder.

# Installs the Debian packages named as "command:package" pairs whose command
# or file is missing. Runs apt-get only when something is missing.
t3di_need() {
  local missing=()
  local pair probe package
  for pair in "$@"; do
    probe=${pair%%:*}
    package=${pair#*:}
    if [[ $probe == /* ]]; then
      [[ -e $probe ]] || missing+=("$package")
    else
      command -v "$probe" >/dev/null 2>&1 || missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2 &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
}

t3di_need_build_tools() {
  t3di_need g++:g++ cmake:cmake
}

# What tessarin-gltf builds on: a glTF reader/writer with its JSON library,
# a fast JSON reader, and image reading and PNG writing.
t3di_need_gltf_libs() {
  t3di_need pkg-config:pkg-config /usr/include/tiny_gltf.h:libtinygltf-dev \
    /usr/include/nlohmann/json.hpp:nlohmann-json3-dev /usr/include/simdjson.h:libsimdjson-dev \
    /usr/include/stb/stb_image.h:libstb-dev
}

t3di_generator() {
  if command -v ninja >/dev/null 2>&1; then echo Ninja; else echo "Unix Makefiles"; fi
}

# t3di_configure <build-dir> [cmake options...]: configures once.
t3di_configure() {
  local dir=$1
  shift
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    cmake -S "$T3DI_ROOT" -B "$dir" -G "$(t3di_generator)" "$@" >&2
  fi
}
