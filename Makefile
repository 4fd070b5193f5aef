# The two commands of a new user: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Without a display, a short demonstration on a private desktop instead.
run: build
	@if [ -n "$$DISPLAY" ]; then ./$(BUILD)/src/sayo $(ARGS); else ./scripts/demo $(BUILD); fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
