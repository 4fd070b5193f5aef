# The two commands of a new user: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test clean

all: build

deps:
	./scripts/install-deps.sh

# CI builds with every warning an error.
WERROR := $(if $(CI),ON,OFF)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAYO_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# Without a display and without options, a short demonstration on a private desktop instead; options
# (ARGS) always go to Sayo itself, so `make run ARGS=--platform=sim` works without a display too.
run: build
ifeq ($(strip $(ARGS)),)
	@if [ -n "$$DISPLAY" ]; then ./$(BUILD)/src/sayo; else ./scripts/demo $(BUILD); fi
else
	./$(BUILD)/src/sayo $(ARGS)
endif

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
