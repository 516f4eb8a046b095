#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs
# every test; then builds the threaded tests with ThreadSanitizer and runs
# them. This is what CI runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/asan
tsan=$root/build/tsan

# Test-only packages: a private CUPS with a PDF queue checks printing.
"$root/scripts/install-deps.sh" cups printer-driver-cups-pdf
"$root/scripts/check-format.sh"
# LibreOffice Writer for the tests of the ".doc" output. The program works
# without it (the text goes to a ".txt" file), so only the tests install it;
# where it cannot be installed those tests skip and say why.
if ! command -v soffice >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      libreoffice-writer-nogui; } ||
    echo "test.sh: LibreOffice could not be installed; the .doc tests will skip" >&2
fi
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_SANITIZE=address,undefined -DVELMORA_BUILD_BENCH=OFF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900)

# The tests of code that runs on several threads, under ThreadSanitizer. The
# template is not trained here: the threaded recogniser tests build their own.
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=thread \
  -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_TEMPLATE=OFF >/dev/null
cmake --build "$tsan" -j"$(nproc)" --target velmora_base_tests velmora_capture_tests \
  velmora_camera_tests velmora_recognition_tests velmora_batch_tests \
  velmora_emulated_camera_tests velmora_emulated_uvc velmora-cli
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan_suppressions.txt"
(cd "$tsan" && ctest --output-on-failure -j"$(nproc)" --timeout 900 \
  -R '^(Emulated|Log\.|AtomicFile\.WritersRacing|CaptureQueue|PreviewWorker|VirtualCaptureTest|VirtualCamera\.|RecordingTest|SnapshotButton|RunJobs|OcrConcurrency|DocOcrJobTest|PollingMonitorTest|UdevMonitor|RecognitionJobTest|ContinuousShoot(Smart|Timed)\.|OrientationWorker)')

# The readers of outside bytes under libFuzzer: a fixed number of inputs
# from a fixed seed, so every machine tries the same ones (scripts/fuzz.sh
# --runs 10000000 is the long run, from a fresh seed).
VELMORA_FUZZ_SEED=1 "$root/scripts/fuzz.sh" --runs 3000
