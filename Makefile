# The two set-up commands of the README (`make run`, `make test`) and the developer targets.
# Every target installs the Debian packages it needs first (scripts/install-deps.sh).

.PHONY: run test bench fuzz package format clean

run:
	scripts/install-deps.sh run
	cmake --preset release
	cmake --build --preset release --target repository-test sample-site
	scripts/run.sh

test:
	scripts/install-deps.sh test
	scripts/check-format.sh
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan
	cmake --preset package
	cmake --build --preset package
	cpack --preset package
	scripts/test-package.sh build/package

bench:
	scripts/install-deps.sh bench
	cmake --preset release
	cmake --build --preset release
	scripts/bench.sh

# The Debian packages repository-test and librepository-dev, in build/package.
package:
	scripts/install-deps.sh package
	cmake --preset package
	cmake --build --preset package
	cpack --preset package

fuzz:
	scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/fuzz.sh

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
