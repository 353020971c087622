// sorvel-sleep-floor: a bare loop of 1 ms sleeps, the CPU floor that the sound ring's polling sets;
// bench/measure_screen.sh measures the player against it. Runs until killed.
#include <chrono>
#include <thread>

int main() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
