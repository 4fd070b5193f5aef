# The two commands of a new user: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test test-asan asan-build fuzz clean

all: build

deps:
	./scripts/install-deps.sh

# Compiles go through ccache when it is installed.
CCACHE := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# CI builds with every warning an error.
WERROR := $(if $(CI),ON,OFF)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAYO_WERROR=$(WERROR) $(CCACHE)
	cmake --build $(BUILD) -j $(JOBS)

# Without a display and without options, a short demonstration on a private desktop instead; options
# (ARGS) always go to Sayo itself, so `make run ARGS=--platform=sim` works without a display too.
run: build
ifeq ($(strip $(ARGS)),)
	@if [ -n "$$DISPLAY" ]; then ./$(BUILD)/src/sayo; else ./scripts/demo $(BUILD); fi
else
	./$(BUILD)/src/sayo $(ARGS)
endif

# The normal build's tests, then the unit tests and scenarios again under AddressSanitizer and
# UndefinedBehaviorSanitizer with a short run of every fuzz target.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

# One clang build serves the sanitized tests and the fuzz targets (cmake/Sanitizers.cmake). It leaves out the
# desktop tests and the checks that do not depend on the compiler (format, layers).
ASAN_BUILD ?= build-asan
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/sanitizers/lsan.supp:print_suppressions=0

asan-build: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSAYO_WERROR=$(WERROR) $(CCACHE) \
		-DSAYO_SANITIZE=address,undefined -DSAYO_FUZZ=ON -DSAYO_DESKTOP_TESTS=OFF
	$(SANITIZER_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: asan-build
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -E '^(format|layers)$$'

# Every fuzz target for FUZZ_MINUTES minutes (FUZZ_TARGETS to pick some); what they find stays in FUZZ_DIR.
FUZZ_MINUTES ?= 10
FUZZ_DIR ?= $(ASAN_BUILD)/fuzz-runs
fuzz: asan-build
	$(SANITIZER_ENV) tests/fuzz/run-fuzzers $(ASAN_BUILD) $(FUZZ_MINUTES) $(FUZZ_DIR) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
