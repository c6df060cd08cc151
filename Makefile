# The two commands of the project: `make demo` and `make test`.
# Both first install what the build needs (as root, with apt-get) when it
# is missing, so they work on a fresh machine.
JOBS ?= $(shell nproc)
PACKAGES := cmake ninja-build g++ pkg-config libboost-regex-dev libboost-dev libicu-dev libxml2-dev rapidjson-dev \
            libgtest-dev libgmock-dev libpng-dev libcairo2-dev \
            libharfbuzz-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core \
            python3 nodejs node-parse5
# Only `make fuzz` needs these (clang's libFuzzer and sanitizer runtimes).
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: demo test bench fuzz deps build build-asan clean

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages:$$missing (run as root, or install them)"; exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

demo: build
	./build/default/bin/grivex_host demo
	./build/default/bin/grivex_host words examples/host/samples/old_harbour.xml
	mkdir -p build/default/demo
	./build/default/bin/grivex_host annotate --symbol-id 0 --records build/default/demo/annotation.records \
	  examples/host/samples/old_harbour.xml build/default/demo/annotation.png
	./build/default/bin/grivex_host dimension --records build/default/demo/dimensions.records \
	  examples/host/samples/dimensions.json build/default/demo/dimensions.png
	./build/default/bin/grivex_host label --class "ZONE = 1|[NAME]" --class "ZONE = 2|[NAME] Road" \
	  --edit "2:NAME=Elm Grove" examples/host/samples/parcels.csv build/default/demo/labels.png

test: build build-asan
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The speed of what users wait for, against libxml2, memcpy, plain
# registry changes and the npm sanitiser sanitize-html (pinned by
# bench/sanitize/package-lock.json; see README); not part of `make test`.
bench: deps
	@if command -v npm >/dev/null; then cd bench/sanitize && npm ci --ignore-scripts --no-audit --no-fund --silent; \
	else echo "npm is missing: the sanitize-html figure is left out"; fi
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target grivex_bench
	./build/release/bin/grivex_bench

# The fuzz targets (tests/fuzz) under libFuzzer, built with clang, all run
# at once for SECONDS each; not part of `make test`, which replays their
# seeds and kept inputs.
SECONDS ?= 60
fuzz:
	$(MAKE) deps EXTRA_PACKAGES="$(FUZZ_PACKAGES)"
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target grivex_fuzz_targets
	tests/fuzz/run.sh build/fuzz $(SECONDS)

clean:
	rm -rf build
