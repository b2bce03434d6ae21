/*
 * Runs social login, graph calls and app links through a replaceable backend and keeps the access
 * token across starts. A request notes the current generation, the backend answers through a
 * callback, and Deliver hands that answer to the main-thread dispatcher when there is one. LogOut
 * and Reset raise the generation, so answers to earlier requests are dropped along with their
 * callbacks. Init must run before a stored login counts; the HTTP backend asks for its endpoint
 * anew at each request, and the scripted one gives prepared answers, at once or when released.
 */
#include "platform/sdk/social_login_sdk.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/engine/dispatcher.h"
#include "platform/engine/log.h"
#include "platform/net/http_client.h"
#include "platform/sdk/protected_credential_store.h"

namespace platform::sdk {

namespace {

std::string EnvOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as set and gives "", not the fallback.
  return value ? std::string(value) : std::move(fallback);
}

// Callers append paths that begin with a slash, such as "/login", so a trailing one here would
// double it.
std::string TrimSlash(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string UrlEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, and unsigned ones: a negative char would give a negative index into kHex. A
  // space becomes "%20", and a two-byte UTF-8 letter becomes two escapes. The comma stays as it is
  // because it separates the joined permissions.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == ',') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A graph path is made of segments of our own calls ("me"); anything that
// could leave the graph prefix is encoded.
std::string EncodePath(const std::string& path) {
  std::string out;
  std::string segment;
  auto flush = [&] {
    if (segment == "." || segment == "..") {
      for (std::size_t i = 0; i < segment.size(); ++i) out += "%2E";
    } else {
      // Slashes are kept between segments while other reserved characters are encoded: "me/a?b"
      // becomes "me/a%3Fb", so a question mark in the path cannot start the query early.
      out += UrlEncode(segment);
    }
    segment.clear();
  };
  for (char c : path) {
    if (c == '/') {
      flush();
      out += '/';
    } else {
      segment += c;
    }
  }
  // The last segment has no slash after it to trigger its flush.
  flush();
  return out;
}

std::string HttpError(const net::HttpResponse& response) {
  // The transport's own message comes first; the status is used when the transfer gave no message.
  if (!response.error.empty()) return response.error;
  return "HTTP status " + std::to_string(response.status);
}

// The "error" text of a JSON answer, or "" when it has none.
std::string ErrorOf(const nlohmann::json& doc) {
  if (doc.is_object() && doc.contains("error")) {
    const auto& e = doc["error"];
    if (e.is_string()) return e.get<std::string>();
    // An error that is an object or a number is passed on as its JSON text, such as {"code":5}.
    return e.dump();
  }
  return "";
}

}  // namespace

SocialLoginSdk& SocialLoginSdk::Instance() {
  static SocialLoginSdk instance;
  return instance;
}

// A null backend returns to the default HTTP one.
void SocialLoginSdk::SetBackend(std::shared_ptr<Backend> backend) { mBackend = std::move(backend); }

void SocialLoginSdk::SetEndpoint(std::string endpoint) { mEndpoint = TrimSlash(std::move(endpoint)); }

std::string SocialLoginSdk::Endpoint() const {
  // A value set in code wins over the environment, even an empty one, which turns the endpoint
  // off. The environment is read again on each call.
  if (mEndpoint) return *mEndpoint;
  return TrimSlash(EnvOr("BLOCKDRIFT_SOCIAL_ENDPOINT", ""));
}

void SocialLoginSdk::SetGraphEndpoint(std::string endpoint) { mGraphEndpoint = std::move(endpoint); }

std::string SocialLoginSdk::GraphEndpoint() const {
  // The order is the value set in code, then a non-empty environment value, then "/graph/" under
  // the login endpoint. The first two are returned unchanged, without trimming slashes.
  if (mGraphEndpoint) return *mGraphEndpoint;
  std::string fromEnv = EnvOr("BLOCKDRIFT_SOCIAL_GRAPH_ENDPOINT", "");
  if (!fromEnv.empty()) return fromEnv;
  const std::string endpoint = Endpoint();
  return endpoint.empty() ? std::string() : endpoint + "/graph/";
}

SocialLoginSdk::Backend& SocialLoginSdk::CurrentBackend() {
  if (mBackend) return *mBackend;
  // Built on first use. It gets a function instead of a text, so a later SetEndpoint also reaches
  // a backend that already exists.
  if (!mDefaultBackend)
    mDefaultBackend = std::make_shared<SocialLoginHttpBackend>([this] { return Endpoint(); });
  return *mDefaultBackend;
}

// For work that starts now; an answer to an earlier request must pass the generation noted when
// that request was made.
void SocialLoginSdk::Deliver(std::function<void()> work) { Deliver(mGeneration, std::move(work)); }

void SocialLoginSdk::Deliver(std::uint64_t generation, std::function<void()> work) {
  auto guarded = [this, generation, work = std::move(work)] {
    // Compared when the work runs, not when it is posted, so a log-out in between still cancels
    // it. A login begun at generation 3 is dropped once LogOut has made it 4.
    if (generation == mGeneration) work();
  };
  if (auto dispatcher = engine::MainThreadDispatcher::Main()) {
    dispatcher->Post(std::move(guarded));
  } else {
    // Without a dispatcher the work runs inside this call, so a caller's callback may run before
    // the method it called returns.
    guarded();
  }
}

void SocialLoginSdk::Init(std::function<void()> on_init_complete) {
  // The stored login is read once; a repeated Init just delivers its callback.
  if (!mInitialized) {
    mInitialized = true;
    // A login made before Init is newer than the stored one and must not be replaced by it.
    if (!mToken) {
      auto& store = ProtectedCredentialStore::Current();
      auto user = store.Get(TOKEN_USER_KEY);
      auto token = store.Get(TOKEN_KEY);
      // Both parts are needed; with one missing or empty the user counts as logged out.
      if (user && token && !user->empty() && !token->empty()) mToken = AccessToken{*user, *token};
    }
  }
  Deliver([callback = std::move(on_init_complete)] {
    if (callback) callback();
  });
}

void SocialLoginSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                              std::function<void(const LoginResult&)> callback) {
  // Noted before the backend is called, since it may answer at once or long after a log-out.
  const std::uint64_t generation = mGeneration;
  CurrentBackend().LogIn(permissions, [this, generation, callback = std::move(callback)](Backend::LoginAnswer answer) {
    // The token is changed inside the delivered work, behind the generation check. Done directly
    // in the backend's completion, a late answer could log the user in again after LogOut.
    Deliver(generation, [this, callback, answer = std::move(answer)] {
      LoginResult result{answer.Error, answer.Cancelled};
      if (answer.Error.empty() && !answer.Cancelled) {
        if (answer.Token && !answer.Token->UserId.empty() && !answer.Token->TokenString.empty()) {
          mToken = answer.Token;
          // A failed write is only logged: the login holds for this run and the callback still
          // reports success.
          StoreToken(*mToken);
        } else if (!answer.Token) {
          // A login that brought no token leaves the state as it was.
        } else {
          result.Error = "incomplete access token";
        }
      }
      if (callback) callback(result);
    });
  });
}

void SocialLoginSdk::API(const std::string& path, HttpMethod method, std::function<void(const GraphResult&)> callback,
                         const Form& form) {
  if (!mToken) {
    // The refusal also goes through Deliver, so the callback arrives the same way as a real
    // answer.
    Deliver([callback = std::move(callback)] {
      if (callback) callback(GraphResult{"not logged in", ""});
    });
    return;
  }
  const std::uint64_t generation = mGeneration;
  CurrentBackend().Graph(*mToken, path, method, form,
                         [this, generation, callback = std::move(callback)](GraphResult result) {
                           Deliver(generation, [callback, result = std::move(result)] {
                             if (callback) callback(result);
                           });
                         });
}

void SocialLoginSdk::GetAppLink(std::function<void(const AppLinkResult&)> callback) {
  const std::uint64_t generation = mGeneration;
  // Unlike API, this needs no login; the backend receives an empty token when there is none.
  CurrentBackend().AppLink(mToken, [this, generation, callback = std::move(callback)](AppLinkResult result) {
    Deliver(generation, [callback, result = std::move(result)] {
      if (callback) callback(result);
    });
  });
}

void SocialLoginSdk::LogOut() {
  // Raised first and even when nobody is logged in, so a login still under way cannot complete
  // afterwards.
  ++mGeneration;
  const bool wasLoggedIn = mToken.has_value();
  // The backend needs the token, so this comes before the reset.
  if (mToken) CurrentBackend().LogOut(*mToken);
  mToken.reset();
  // Runs without a token in memory too: before Init, a stored login may exist that has not been
  // read yet.
  ForgetStoredToken();
  if (!wasLoggedIn) return;
  // A copy: a listener may remove itself.
  auto listeners = mLogOutListeners;
  for (auto& [id, listener] : listeners) {
    // The copy may hold listeners that an earlier one has just removed. If listener 1 removes
    // listener 2, then 2 is skipped in this same round; a listener added during the round waits
    // for the next log-out.
    const bool stillListed = std::any_of(mLogOutListeners.begin(), mLogOutListeners.end(),
                                         [id = id](const auto& entry) { return entry.first == id; });
    if (!stillListed || !listener) continue;
    // One failing listener must not keep the others from hearing of the log-out.
    try {
      listener();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("[SocialLoginSdk] A log-out listener failed: ") + e.what());
    }
  }
}

int SocialLoginSdk::AddLogOutListener(std::function<void()> listener) {
  // The counter only goes up, so the id of a removed listener is not given out again and a stale
  // id cannot remove someone else's.
  mLogOutListeners.emplace_back(++mLastListenerId, std::move(listener));
  return mLastListenerId;
}

void SocialLoginSdk::RemoveLogOutListener(int id) {
  std::erase_if(mLogOutListeners, [id](const auto& entry) { return entry.first == id; });
}

// Puts back the state before Init, but keeps the log-out listeners and the stored login, so the
// next Init can read the token again. LogOut is the call that erases it.
void SocialLoginSdk::Reset() {
  ++mGeneration;
  mBackend.reset();
  mDefaultBackend.reset();
  mEndpoint.reset();
  mGraphEndpoint.reset();
  mInitialized = false;
  mToken.reset();
}

void SocialLoginSdk::StoreToken(const AccessToken& token) {
  auto& store = ProtectedCredentialStore::Current();
  // The token is not written when the user id could not be.
  if (!store.Set(TOKEN_USER_KEY, token.UserId) || !store.Set(TOKEN_KEY, token.TokenString))
    engine::Log::Warning("[SocialLoginSdk] The login could not be stored; the next start logs in again");
}

void SocialLoginSdk::ForgetStoredToken() {
  auto& store = ProtectedCredentialStore::Current();
  // The token goes first: if only this delete succeeds, the user id left behind is not enough for
  // Init to restore a login.
  store.Delete(TOKEN_KEY);
  store.Delete(TOKEN_USER_KEY);
}

// ---- HTTP backend ----------------------------------------------------------

SocialLoginHttpBackend::SocialLoginHttpBackend(std::function<std::string()> endpoint) : mEndpoint(std::move(endpoint)) {}

void SocialLoginHttpBackend::LogIn(const std::vector<std::string>& permissions, std::function<void(LoginAnswer)> done) {
  const std::string endpoint = mEndpoint ? mEndpoint() : std::string();
  if (endpoint.empty()) {
    // Answered before LogIn returns, so done must be ready to run inside the call.
    done(LoginAnswer{"social login is not configured", false, std::nullopt});
    return;
  }
  std::string joined;
  // The comma goes in front of each permission but the first: "email" and "friends" give
  // "email,friends".
  for (const auto& p : permissions) joined += (joined.empty() ? "" : ",") + p;
  net::HttpOptions options;
  options.timeoutSeconds = 30.0;
  // The request runs detached: its completion holds everything it needs.
  auto keep = std::make_shared<std::shared_ptr<net::HttpRequest>>();
  *keep = net::HttpClient::GetAsync(
      endpoint + "/login?permissions=" + UrlEncode(joined), options,
      [done = std::move(done), keep](net::HttpResponse response) mutable {
        LoginAnswer answer;
        if (!response.Ok()) {
          answer.Error = HttpError(response);
        } else {
          auto doc = nlohmann::json::parse(response.BodyText(), nullptr, false);
          // ErrorOf gives "" for anything but an object, so it may run before the check for
          // malformed text, which then sets its own message.
          answer.Error = ErrorOf(doc);
          if (doc.is_discarded() || !doc.is_object()) {
            answer.Error = "malformed login answer";
          } else if (answer.Error.empty()) {
            // A cancelled login is no error: Error stays empty and no token is set. A missing
            // field counts as not cancelled.
            if (doc.value("cancelled", false)) {
              answer.Cancelled = true;
            } else {
              SocialLoginSdk::AccessToken token{doc.value("user_id", std::string()), doc.value("access_token", std::string())};
              if (token.UserId.empty() || token.TokenString.empty()) answer.Error = "incomplete access token";
              else answer.Token = std::move(token);
            }
          }
        }
        done(std::move(answer));
        // The completion shares keep, and keep holds the request. Emptying it after the answer is
        // handed over ends that hold; without this the two could keep each other alive.
        keep->reset();
      });
}

void SocialLoginHttpBackend::Graph(const SocialLoginSdk::AccessToken& token, const std::string& path,
                                   SocialLoginSdk::HttpMethod /*method*/, const SocialLoginSdk::Form& form,
                                   std::function<void(SocialLoginSdk::GraphResult)> done) {
  const std::string endpoint = mEndpoint ? mEndpoint() : std::string();
  if (endpoint.empty()) {
    done({"social login is not configured", ""});
    return;
  }
  std::string query;
  // The first pair opens the query and later ones join it: fields "id,name" and limit "5" give
  // "?fields=id,name&limit=5".
  for (const auto& [key, value] : form) query += (query.empty() ? "?" : "&") + UrlEncode(key) + "=" + UrlEncode(value);
  net::HttpOptions options;
  options.timeoutSeconds = 30.0;
  // The token travels in a header, so it is not part of the request address.
  options.headers.push_back("Authorization: Bearer " + token.TokenString);
  auto keep = std::make_shared<std::shared_ptr<net::HttpRequest>>();
  *keep = net::HttpClient::GetAsync(endpoint + "/graph/" + EncodePath(path) + query, options,
                                    [done = std::move(done), keep](net::HttpResponse response) mutable {
                                      SocialLoginSdk::GraphResult result;
                                      if (!response.Ok()) {
                                        result.Error = HttpError(response);
                                      } else {
                                        // The raw text is kept even when the answer is malformed
                                        // or carries an error, so the caller can still look at it.
                                        result.RawResult = response.BodyText();
                                        auto doc = nlohmann::json::parse(result.RawResult, nullptr, false);
                                        // Any valid JSON will do here, lists included; login and
                                        // app link answers must be objects.
                                        if (doc.is_discarded()) result.Error = "malformed graph answer";
                                        else result.Error = ErrorOf(doc);
                                      }
                                      done(std::move(result));
                                      keep->reset();
                                    });
}

void SocialLoginHttpBackend::AppLink(const std::optional<SocialLoginSdk::AccessToken>& /*token*/,
                                     std::function<void(SocialLoginSdk::AppLinkResult)> done) {
  const std::string endpoint = mEndpoint ? mEndpoint() : std::string();
  if (endpoint.empty()) {
    done({"", "social login is not configured"});
    return;
  }
  auto keep = std::make_shared<std::shared_ptr<net::HttpRequest>>();
  *keep = net::HttpClient::GetAsync(endpoint + "/applink", net::HttpOptions{},
                                    [done = std::move(done), keep](net::HttpResponse response) mutable {
                                      SocialLoginSdk::AppLinkResult result;
                                      if (!response.Ok()) {
                                        result.Error = HttpError(response);
                                      } else {
                                        auto doc = nlohmann::json::parse(response.BodyText(), nullptr, false);
                                        if (doc.is_discarded() || !doc.is_object()) {
                                          result.Error = "malformed app link answer";
                                        } else {
                                          result.Error = ErrorOf(doc);
                                          // Read even when the answer has an error text, so Url
                                          // and Error can both be filled; check Error first.
                                          result.Url = doc.value("url", std::string());
                                        }
                                      }
                                      done(std::move(result));
                                      keep->reset();
                                    });
}

// ---- scripted backend ------------------------------------------------------

void ScriptedSocialLoginBackend::Answer(std::function<void()> answer) {
  // Hold is looked at when the call is made. Clearing it later does not send the answers already
  // held; Release does.
  if (Hold) {
    mHeld.push_back(std::move(answer));
  } else {
    answer();
  }
}

void ScriptedSocialLoginBackend::Release() {
  // The list is taken out before it is run: an answer may start another call, which with Hold
  // still set adds to mHeld and waits for the next Release instead of growing the list being
  // walked.
  auto held = std::move(mHeld);
  // A moved-from container has no promised content, so it is emptied explicitly.
  mHeld.clear();
  for (auto& answer : held) answer();
}

void ScriptedSocialLoginBackend::LogIn(const std::vector<std::string>& permissions,
                                       std::function<void(LoginAnswer)> done) {
  ++LoginCalls;
  LastPermissions = permissions;
  // The answer is copied at call time; changing NextLogin while the call is held affects later
  // logins only.
  Answer([done = std::move(done), answer = NextLogin] { done(answer); });
}

void ScriptedSocialLoginBackend::Graph(const SocialLoginSdk::AccessToken& /*token*/, const std::string& path,
                                       SocialLoginSdk::HttpMethod /*method*/, const SocialLoginSdk::Form& form,
                                       std::function<void(SocialLoginSdk::GraphResult)> done) {
  ++GraphCalls;
  LastPath = path;
  LastForm = form;
  // Answers are found by the exact path alone; form and method play no part. An unknown path gives
  // an error result, so a test sees the missing answer.
  auto it = GraphAnswers.find(path);
  SocialLoginSdk::GraphResult result = it == GraphAnswers.end() ? SocialLoginSdk::GraphResult{"not scripted", ""}
                                                                 : it->second;
  Answer([done = std::move(done), result] { done(result); });
}

void ScriptedSocialLoginBackend::AppLink(const std::optional<SocialLoginSdk::AccessToken>& /*token*/,
                                         std::function<void(SocialLoginSdk::AppLinkResult)> done) {
  ++AppLinkCalls;
  // Copied now, like the login answer, so a held call keeps the result that was set when it was
  // made.
  Answer([done = std::move(done), result = AppLinkAnswer] { done(result); });
}

void ScriptedSocialLoginBackend::LogOut(const SocialLoginSdk::AccessToken& /*token*/) { ++LogOutCalls; }

}  // namespace platform::sdk
