# Front door: `make run`, `make test`, `make bench`. Builds with CMake + Ninja into build*/.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CCACHE_DIR ?= $(HOME)/.cache/kestrune-ccache
# ccache reads "$NAME" in its settings as an environment variable and has no escape for a "$": each
# "$" of the clone's path reaches it as ${KES_CCACHE_DOLLAR}, which holds one.
export KES_CCACHE_DOLLAR := $$
export CCACHE_BASEDIR := $(subst $$,$${KES_CCACHE_DOLLAR},$(CURDIR))
export CCACHE_NOHASHDIR := 1
export CCACHE_MAXSIZE ?= 5G

.PHONY: deps build run test bench clean

# quote: one word for the recipes' shell, whatever the clone's path holds (spaces, quotes, brackets,
# "$"). What CMake cannot take in a path stops CMakeLists.txt at once, saying so (the README lists
# it); a "\", which CMake reads as a "/" before it reads anything, stops deps here instead.
quote = '$(subst ','\'',$(1))'
backslash := $(strip \ )
refused = The checkout's path '$(CURDIR)' holds a '\', which CMake reads as a '/': move the checkout \
  to a folder whose path has none of ; " \ | \# < > $${ $$( nor a line break
refuse_path = $(if $(findstring $(backslash),$(CURDIR)),$(error $(refused)))

deps:
	$(refuse_path)
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# The demo needs the player, kestool (which packs the game) and the demo's own targets; no test
# program is built for it.
run: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS) --target kestrune-player kestool demo_game
	build/bin/kestrune-player -w $(call quote,$(CURDIR)/build/games/demo.kes)

# The sanitizers split their options at spaces and colons but take a value between double quotes
# whole.
test: deps
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON -DKES_BUILD_BENCH=ON
	cmake --build build-test -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
	LSAN_OPTIONS=$(call quote,suppressions="$(CURDIR)/tests/lsan.supp":print_suppressions=0) \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  bash scripts/run-tests.sh build-test $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF -DKES_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; ALSOFT_DRIVERS=$${ALSOFT_DRIVERS:-null} "$$b" --benchmark_min_time=0.2; done

clean:
	rm -rf build build-test build-bench
