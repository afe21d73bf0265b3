// A set of pictures made into icons one after another with one thread, as on a machine of one
// core: run_icon_set with one picture at a time and one thread per picture. Prints the
// processor time of the whole set (user and system, this process) and its share per picture.
// Usage: set_on_one_core OUTPUT_FOLDER standard|windows PICTURE...
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon/icon_set.h"
#include "icon/size_sets.h"

namespace {

double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER standard|windows PICTURE...\n", argv[0]);
        return 2;
    }
    const std::optional<veskaro::SizeSet> sizes = veskaro::size_set_named(argv[2]);
    if (!sizes) {
        std::fprintf(stderr, "no size set named %s\n", argv[2]);
        return 2;
    }
    veskaro::IconSetJob job;
    job.output_folder = argv[1];
    job.sizes.assign(sizes->sizes.begin(), sizes->sizes.end());
    job.pictures.assign(argv + 3, argv + argc);
    job.pictures_at_once = 1;
    job.options.threads = 1;
    job.may_replace_non_icon = true;

    const double start = processor_seconds();
    const std::vector<veskaro::IconSetOutcome> outcomes = veskaro::run_icon_set(job);
    const double seconds = processor_seconds() - start;
    for (const veskaro::IconSetOutcome& outcome : outcomes) {
        if (outcome.state != veskaro::IconSetOutcome::State::made) {
            std::fprintf(stderr, "%s: %s\n", outcome.picture.string().c_str(),
                         outcome.failure ? outcome.failure->what() : "not made");
            return 1;
        }
    }
    std::printf("%.4f %.3f\n", seconds, 1000 * seconds / outcomes.size());
    return 0;
}
