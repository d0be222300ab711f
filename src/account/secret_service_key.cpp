/*
 * Keeps the credential key in the Secret Service as base64 text, because libsecret stores
 * passwords as strings. Both operations first check for a session bus, then use run_call to turn
 * an asynchronous libsecret call into a blocking one with a time limit. The callbacks leave their
 * results in a Call on the caller's stack, which the caller then turns into a KeyAnswer. Storing
 * ends with a lookup, so its answer carries the key as the service gives it back.
 */
#include "account/secret_service_key.h"

// Kept free of Qt headers: glib's headers use names that Qt defines as macros.
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vantorel {
namespace {

constexpr char kAttribute[] = "purpose";
constexpr char kPurpose[] = "info.dat password key";
constexpr char kLabel[] = "Vantorel remembered password key";
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

// Lookup and store must use the same schema and attribute, or a stored key would not be found
// again. The zeroed remainder of the attribute array marks the end of the list.
const SecretSchema* key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.vantorel.CredentialKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// One asynchronous libsecret call run on a private main context until it answers or the wait
// is over; on time-out the call is cancelled and its (cancelled) answer awaited.
struct Call {
  // Set last by the callback; it alone ends the loop in run_call. The callback runs inside that
  // loop on the same thread, so no locking is needed.
  bool done = false;
  gchar* secret = nullptr;  // lookup answer
  gboolean stored = FALSE;  // store answer
  GError* error = nullptr;
};

template <typename Start>
bool run_call(Call& call, std::chrono::milliseconds wait, Start start) {
  // The private context must be the thread's default before start runs, so that the answer is
  // delivered here. Iterating it does not run the application's own event sources.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GCancellable* cancellable = g_cancellable_new();
  GSource* timer = g_timeout_source_new(static_cast<guint>(wait.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        // Cancelling does not end the wait: the loop goes on until the callback has run, because
        // that callback still writes to the caller's Call.
        g_cancellable_cancel(static_cast<GCancellable*>(data));
        return G_SOURCE_REMOVE;
      },
      cancellable, nullptr);
  g_source_attach(timer, context);
  start(cancellable);
  while (!call.done) g_main_context_iteration(context, TRUE);
  // An answer that arrives after the timer has fired still counts as late, so callers must free
  // whatever it brought.
  const bool in_time = !g_cancellable_is_cancelled(cancellable);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_object_unref(cancellable);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return in_time;
}

// Copies the message before freeing the error that owns it. The fallback serves a call that failed
// without giving an error.
std::string take_error(Call& call, const char* fallback) {
  std::string text = call.error && call.error->message ? call.error->message : fallback;
  if (call.error) g_error_free(call.error);
  call.error = nullptr;
  return "Secret Service: " + text;
}

KeyAnswer unavailable(std::string problem) {
  KeyAnswer answer;
  answer.problem = std::move(problem);
  return answer;
}

}  // namespace

bool session_bus_reachable() {
  // An empty address counts as unset and falls through to the socket check.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

SecretServiceKey::SecretServiceKey(std::chrono::milliseconds wait) : wait_(wait) {}

KeyAnswer SecretServiceKey::find() {
  // Without a bus, libsecret would try to start one; that is not ours to do.
  if (!session_bus_reachable()) return unavailable("Secret Service: no session bus");
  Call call;
  const bool in_time = run_call(call, wait_, [&](GCancellable* cancellable) {
    secret_password_lookup(
        key_schema(), cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          c->secret = secret_password_lookup_finish(result, &c->error);
          c->done = true;
        },
        &call, kAttribute, kPurpose, nullptr);
  });
  // A late answer may still hold a secret or an error, and both are owned here.
  if (!in_time) {
    if (call.secret) secret_password_free(call.secret);
    if (call.error) g_error_free(call.error);
    return unavailable("Secret Service: no answer in time");
  }
  if (call.error) return unavailable(take_error(call, "lookup failed"));
  // No error and no secret means that the service answered but holds no such item, which is kept
  // apart from being unavailable.
  if (!call.secret) return KeyAnswer{KeyAnswer::Status::absent, {}, {}};
  KeyAnswer answer;
  std::size_t size = 0;
  const int decoded = sodium_base642bin(answer.key.data(), answer.key.size(), call.secret,
                                        std::strlen(call.secret), nullptr, &size, nullptr, kBase64);
  secret_password_free(call.secret);
  // Both checks are needed: text that is too long or malformed fails to decode, while text that is
  // too short decodes well but yields fewer bytes than a key.
  if (decoded != 0 || size != answer.key.size()) {
    return unavailable("Secret Service: the stored key is damaged");
  }
  answer.status = KeyAnswer::Status::found;
  return answer;
}

KeyAnswer SecretServiceKey::keep(const CredentialKey& key) {
  if (!session_bus_reachable()) return unavailable("Secret Service: no session bus");
  // The length macro counts the terminating null: a 32-byte key takes 44 characters, so 45 bytes.
  char text[sodium_base64_ENCODED_LEN(crypto_secretbox_KEYBYTES, kBase64)];
  sodium_bin2base64(text, sizeof text, key.data(), key.size(), kBase64);
  Call call;
  const bool in_time = run_call(call, wait_, [&](GCancellable* cancellable) {
    secret_password_store(
        key_schema(), SECRET_COLLECTION_DEFAULT, kLabel, text, cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          c->stored = secret_password_store_finish(result, &c->error);
          c->done = true;
        },
        &call, kAttribute, kPurpose, nullptr);
  });
  // The encoded key is wiped before any return below, so the time-out and error paths leave no
  // copy in this buffer.
  sodium_memzero(text, sizeof text);
  if (!in_time) {
    if (call.error) g_error_free(call.error);
    return unavailable("Secret Service: no answer in time");
  }
  if (call.error || !call.stored) return unavailable(take_error(call, "the key was not stored"));
  // This is a second call with its own full wait, so keep can take longer than one wait_.
  return find();
}

}  // namespace vantorel
