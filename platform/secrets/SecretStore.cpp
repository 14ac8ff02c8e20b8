/*
 * Keeps secrets under a key of kind, host, port and user, either in the desktop keyring through
 * libsecret or in a map in memory. The keyring calls block, so each one is packed into a function
 * and given to Bounded, which runs it on its own thread and waits for a limited time. Worker and
 * waiter share one State, which lives until both have let go of it. The memory store answers on
 * the caller's thread, can be made unavailable or slow, and guards its map with a mutex.
 */
#include "platform/secrets/SecretStore.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace plat {
namespace {

// Static, so the pointer stays good for a worker that is still running after its caller has gone.
// The entry with a null name ends the attribute list. The names and types here must match the name
// and value pairs passed in Lookup, Store and Remove, which the compiler cannot check through
// variable arguments.
const SecretSchema* Schema() {
    static const SecretSchema schema = {kSecretSchemaName,
                                        SECRET_SCHEMA_NONE,
                                        {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes over the error and frees it, so the caller must not touch it afterwards. The message is
// copied out first; a null error gets the general text.
std::string ErrorText(GError* error) {
    std::string text = error && error->message ? error->message : "the keyring reported an error";
    if (error) g_error_free(error);
    return text;
}

// A session bus to talk to: named by the environment, or the usual socket of the user's session.
bool HaveSessionBus(std::string& reason) {
    // An empty variable counts as unset. This only shows that an address is given, not that a bus
    // answers there; the time limit in Bounded covers that.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat st {};
        std::string bus = std::string(runtime) + "/bus";
        // With XDG_RUNTIME_DIR at /run/user/1000 this looks for /run/user/1000/bus, and a plain
        // file of that name does not count.
        if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    reason = "there is no session bus";
    return false;
}

// The calls passed to Bounded capture copies of their arguments and never `this`, because after a
// timeout they may run on when the caller's strings, or this object, are gone.
class DesktopKeyring : public SecretStore {
public:
    explicit DesktopKeyring(std::chrono::milliseconds limit) : limit_(limit) {}

    SecretAnswer Probe() override {
        return Bounded([](GCancellable* c) {
            GError* error = nullptr;
            // Reaching the service is the whole test: no item is looked up, and the reference is
            // given back at once.
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, c, &error);
            if (!service) return SecretAnswer{SecretResult::Unavailable, {}, ErrorText(error)};
            g_object_unref(service);
            return SecretAnswer{SecretResult::Ok, {}, {}};
        });
    }

    SecretAnswer Lookup(const SecretKey& key) override {
        return Bounded([key](GCancellable* c) {
            GError* error = nullptr;
            gchar* secret =
                secret_password_lookup_sync(Schema(), c, &error, "kind", key.kind.c_str(), "host", key.host.c_str(),
                                            "port", key.port, "user", key.user.c_str(), nullptr);
            // The error is looked at first, since a null secret alone means that nothing matched.
            if (error) return SecretAnswer{SecretResult::Failed, {}, ErrorText(error)};
            if (!secret) return SecretAnswer{SecretResult::NotFound, {}, {}};
            SecretAnswer answer{SecretResult::Ok, secret, {}};
            secret_password_free(secret);
            return answer;
        });
    }

    SecretAnswer Store(const SecretKey& key, const std::string& label, const std::string& secret) override {
        return Bounded([key, label, secret](GCancellable* c) {
            GError* error = nullptr;
            // An item with the same attributes in the default collection is updated, not doubled.
            // The label is the text shown for the item and plays no part in finding it.
            gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                     c, &error, "kind", key.kind.c_str(), "host", key.host.c_str(),
                                                     "port", key.port, "user", key.user.c_str(), nullptr);
            if (!ok) return SecretAnswer{SecretResult::Failed, {}, ErrorText(error)};
            return SecretAnswer{SecretResult::Ok, {}, {}};
        });
    }

    SecretAnswer Remove(const SecretKey& key) override {
        return Bounded([key](GCancellable* c) {
            GError* error = nullptr;
            gboolean removed =
                secret_password_clear_sync(Schema(), c, &error, "kind", key.kind.c_str(), "host", key.host.c_str(),
                                           "port", key.port, "user", key.user.c_str(), nullptr);
            if (error) return SecretAnswer{SecretResult::Failed, {}, ErrorText(error)};
            // False without an error means that no item matched, which is reported as NotFound and
            // not as a failure.
            return SecretAnswer{removed ? SecretResult::Ok : SecretResult::NotFound, {}, {}};
        });
    }

private:
    // Runs the call on a thread of its own and waits at most the limit; past it the call is
    // cancelled and left to end by itself (its state is shared, so it outlives this wait).
    SecretAnswer Bounded(std::function<SecretAnswer(GCancellable*)> call) {
        std::string reason;
        // Without a bus the answer comes at once and no thread is started.
        if (!HaveSessionBus(reason)) return {SecretResult::Unavailable, {}, reason};
        // Held by the waiter and the worker through a shared_ptr. Whichever lets go last releases
        // the cancellable, so cancelling after a timeout never touches a freed object.
        struct State {
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
            SecretAnswer answer;
            GCancellable* cancellable = g_cancellable_new();
            ~State() { g_object_unref(cancellable); }
        };
        auto state = std::make_shared<State>();
        std::thread([state, call = std::move(call)] {
            // Run without the lock: holding it here would keep the waiter from waking at its
            // limit.
            SecretAnswer answer = call(state->cancellable);
            std::lock_guard lock(state->m);
            state->answer = std::move(answer);
            state->done = true;
            // Detached, as joining would wait for the very call that may hang, and destroying a
            // joinable std::thread ends the program.
            state->cv.notify_all();
        }).detach();
        std::unique_lock lock(state->m);
        // The test of `done` covers a worker that finished before the wait began, as well as
        // wakeups without cause.
        if (!state->cv.wait_for(lock, limit_, [&] { return state->done; })) {
            // Cancelling is a request, so a Store or Remove that timed out may still have taken
            // effect. A late answer goes into State, where nobody reads it.
            g_cancellable_cancel(state->cancellable);
            return {SecretResult::TimedOut, {}, "the keyring did not answer in time"};
        }
        // Can be moved out: the worker writes the answer once, before setting `done`, and this is
        // its only reader.
        return std::move(state->answer);
    }

    std::chrono::milliseconds limit_;
};

}  // namespace

std::unique_ptr<SecretStore> MakeDesktopKeyring(std::chrono::milliseconds limit) {
    return std::make_unique<DesktopKeyring>(limit);
}

// Waits out `delay` first, so a keyring that is both slow and missing can be played.
SecretAnswer MemorySecretStore::Unavailable() const {
    if (delay.count()) std::this_thread::sleep_for(delay);
    return {SecretResult::Unavailable, {}, "no keyring in this test"};
}

SecretAnswer MemorySecretStore::Probe() {
    if (!available) return Unavailable();
    return {SecretResult::Ok, {}, {}};
}

SecretAnswer MemorySecretStore::Lookup(const SecretKey& key) {
    if (!available) return Unavailable();
    // Sleeps before taking the mutex, so a slow lookup does not hold up other threads' calls.
    if (delay.count()) std::this_thread::sleep_for(delay);
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it == items_.end()) return {SecretResult::NotFound, {}, {}};
    return {SecretResult::Ok, it->second, {}};
}

SecretAnswer MemorySecretStore::Store(const SecretKey& key, const std::string&, const std::string& secret) {
    if (!available) return Unavailable();
    std::lock_guard lock(mutex_);
    // Replaces the secret of a key already present; the label is not kept.
    items_[key] = secret;
    return {SecretResult::Ok, {}, {}};
}

SecretAnswer MemorySecretStore::Remove(const SecretKey& key) {
    if (!available) return Unavailable();
    std::lock_guard lock(mutex_);
    // erase gives the number of items removed, 0 or 1 per key, so removing a key twice gives Ok
    // and then NotFound.
    return {items_.erase(key) ? SecretResult::Ok : SecretResult::NotFound, {}, {}};
}

size_t MemorySecretStore::Count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace plat
