// A JACK client that sits in a loop like jack_latent_client, but with the simulated loop of the
// accuracy tests between its ports "input" and "output": a delay of any fraction of a sample,
// gain, polarity, noise, hum, a reverberant tail. It declares none of its delay.
//
//   quorvane-simulated-loop --name NAME --delay SAMPLES [--gain DB] [--invert] [--noise DB]
//                           [--hum DB] [--reverb RT60 --drr DB] [--seed N]
//
// Prints "ready" once its ports exist; runs until SIGTERM or SIGINT.
#include "measurement/simulation/SimulatedLoop.h"

#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
struct Client
{
    std::unique_ptr<SimulatedLoop> loop;
    jack_port_t* input = nullptr;
    jack_port_t* output = nullptr;
};

int process (jack_nframes_t frames, void* arg)
{
    auto& c = *static_cast<Client*> (arg);
    const auto* in = static_cast<const float*> (jack_port_get_buffer (c.input, frames));
    auto* out = static_cast<float*> (jack_port_get_buffer (c.output, frames));
    c.loop->process (in, out, (int) frames);
    return 0;
}

[[noreturn]] void usage (const char* problem)
{
    std::fprintf (stderr, "quorvane-simulated-loop: %s\n", problem);
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    const char* name = "simloop";
    SimulatedLoop::Settings settings;

    for (int i = 1; i < argc; ++i)
    {
        const auto is = [&] (const char* option) { return std::strcmp (argv[i], option) == 0; };
        const auto value = [&] {
            if (i + 1 >= argc)
                usage ("an option lacks its value");
            return argv[++i];
        };
        const auto number = [&] { return std::atof (value()); };

        if (is ("--name"))
            name = value();
        else if (is ("--delay"))
            settings.delaySamples = number();
        else if (is ("--gain"))
            settings.gainDb = number();
        else if (is ("--invert"))
            settings.invertPolarity = true;
        else if (is ("--noise"))
            settings.noiseDb = number();
        else if (is ("--hum"))
            settings.humDb = number();
        else if (is ("--reverb"))
            settings.reverbRt60Seconds = number();
        else if (is ("--drr"))
            settings.directToReverberantDb = number();
        else if (is ("--seed"))
            settings.seed = (std::uint64_t) std::atoll (value());
        else
            usage ("unknown option");
    }

    // Signals are taken by sigwait below: blocked here, before JACK starts its threads.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    sigaddset (&signals, SIGINT);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);

    jack_status_t status {};
    auto* jack = jack_client_open (name, JackNoStartServer, &status);
    if (jack == nullptr)
        usage ("no JACK server");

    settings.sampleRate = jack_get_sample_rate (jack);
    const auto problem = settings.problem();
    if (problem.isNotEmpty())
    {
        jack_client_close (jack);
        usage (problem.toRawUTF8());
    }

    Client client;
    client.loop = std::make_unique<SimulatedLoop> (settings);
    client.input = jack_port_register (jack, "input", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    client.output = jack_port_register (jack, "output", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (client.input == nullptr || client.output == nullptr)
        usage ("could not register its ports");

    jack_set_process_callback (jack, process, &client);
    if (jack_activate (jack) != 0)
        usage ("could not activate");

    std::printf ("ready\n");
    std::fflush (stdout);

    int signal = 0;
    sigwait (&signals, &signal);

    jack_deactivate (jack);
    jack_client_close (jack);
    return 0;
}
