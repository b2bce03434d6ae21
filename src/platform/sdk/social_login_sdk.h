#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::sdk {

// The social network's login layer: initialise, log in with read
// permissions, the current access token (user id and token text), graph
// requests answered with raw JSON text, the app link and log out.
//
// The network side is a Backend. By default it is SocialLoginHttpBackend on
// the configured endpoint (SetEndpoint, or the environment value
// BLOCKDRIFT_SOCIAL_ENDPOINT); tests put a ScriptedSocialLoginBackend in.
// The token of a login is kept in the protected credential storage, so a
// later run is logged in again once Init has run.
//
// Every callback runs on the main thread (through the engine's dispatcher, a
// later frame; directly when no engine runs). Main thread only.
class SocialLoginSdk {
 public:
  struct AccessToken {
    std::string UserId;
    std::string TokenString;
  };
  struct LoginResult {
    // Empty on success.
    std::string Error;
    bool Cancelled = false;
  };
  struct GraphResult {
    // Empty on success; then RawResult holds the answer's JSON text.
    std::string Error;
    std::string RawResult;
  };
  struct AppLinkResult {
    std::string Url;
    std::string Error;
  };
  enum class HttpMethod { GET, POST };
  using Form = std::map<std::string, std::string>;

  // What the network answers. Implementations may call `done` on any thread,
  // at once or later, and exactly once.
  class Backend {
   public:
    struct LoginAnswer {
      std::string Error;
      bool Cancelled = false;
      std::optional<AccessToken> Token;
    };
    virtual ~Backend() = default;
    virtual void LogIn(const std::vector<std::string>& permissions, std::function<void(LoginAnswer)> done) = 0;
    virtual void Graph(const AccessToken& token, const std::string& path, HttpMethod method, const Form& form,
                       std::function<void(GraphResult)> done) = 0;
    virtual void AppLink(const std::optional<AccessToken>& token, std::function<void(AppLinkResult)> done) = 0;
    virtual void LogOut(const AccessToken& /*token*/) {}
  };

  // Keys of the stored login in the protected credential storage.
  static constexpr const char* TOKEN_USER_KEY = "social.userId";
  static constexpr const char* TOKEN_KEY = "social.accessToken";

  static SocialLoginSdk& Instance();

  // nullptr: the HTTP backend on the endpoint.
  void SetBackend(std::shared_ptr<Backend> backend);
  // Base address of the login service ("" = none configured: logins fail).
  void SetEndpoint(std::string endpoint);
  std::string Endpoint() const;
  // Base address of the network's graph, ending in "/", that photo
  // addresses are built on. Unset: BLOCKDRIFT_SOCIAL_GRAPH_ENDPOINT, else the
  // endpoint followed by "/graph/".
  void SetGraphEndpoint(std::string endpoint);
  std::string GraphEndpoint() const;

  bool IsInitialized() const { return mInitialized; }
  // Restores a stored login, then calls `on_init_complete`.
  void Init(std::function<void()> on_init_complete);
  bool IsLoggedIn() const { return mToken.has_value(); }
  // The token of the current login; none while logged out.
  const std::optional<AccessToken>& CurrentAccessToken() const { return mToken; }

  void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                std::function<void(const LoginResult&)> callback);
  // A graph request with the current token; without one it fails at once.
  void API(const std::string& path, HttpMethod method, std::function<void(const GraphResult&)> callback,
           const Form& form = {});
  void GetAppLink(std::function<void(const AppLinkResult&)> callback);
  // Forgets the login (and the stored token). Pending answers are dropped.
  // The log-out listeners run when there was a login.
  void LogOut();
  // Told after each log out, whoever asked for it. Returns an id for removal.
  int AddLogOutListener(std::function<void()> listener);
  void RemoveLogOutListener(int id);

  // Back to the state of a fresh process (tests): not initialised, logged
  // out, default backend and settings. The stored token is left alone.
  void Reset();

 private:
  SocialLoginSdk() = default;
  Backend& CurrentBackend();
  // Runs `work` on the main thread unless a Reset or LogOut came between.
  void Deliver(std::function<void()> work);
  // The same for an answer to a request made at `generation`: dropped once
  // a Reset or LogOut came after the request.
  void Deliver(std::uint64_t generation, std::function<void()> work);
  void StoreToken(const AccessToken& token);
  void ForgetStoredToken();

  std::shared_ptr<Backend> mBackend;
  std::shared_ptr<Backend> mDefaultBackend;
  std::optional<std::string> mEndpoint;
  std::optional<std::string> mGraphEndpoint;
  bool mInitialized = false;
  std::optional<AccessToken> mToken;
  std::uint64_t mGeneration = 0;
  std::vector<std::pair<int, std::function<void()>>> mLogOutListeners;
  int mLastListenerId = 0;
};

// The HTTP stand-in of the social network, on the endpoint of the SDK:
//   GET <endpoint>/login?permissions=a,b   -> {"user_id": "...", "access_token": "..."}
//   GET <endpoint>/graph/<path>?fields=... -> the answer's JSON, token in the
//                                             "Authorization: Bearer" header
//   GET <endpoint>/applink                 -> {"url": "..."}
// An answer {"error": "..."} or a status other than 2xx is an error.
class SocialLoginHttpBackend final : public SocialLoginSdk::Backend {
 public:
  explicit SocialLoginHttpBackend(std::function<std::string()> endpoint);
  void LogIn(const std::vector<std::string>& permissions, std::function<void(LoginAnswer)> done) override;
  void Graph(const SocialLoginSdk::AccessToken& token, const std::string& path, SocialLoginSdk::HttpMethod method,
             const SocialLoginSdk::Form& form, std::function<void(SocialLoginSdk::GraphResult)> done) override;
  void AppLink(const std::optional<SocialLoginSdk::AccessToken>& token,
               std::function<void(SocialLoginSdk::AppLinkResult)> done) override;

 private:
  std::function<std::string()> mEndpoint;
};

// A backend whose answers the test sets beforehand. Unscripted calls answer
// with errors ("not scripted"); every call is counted.
class ScriptedSocialLoginBackend final : public SocialLoginSdk::Backend {
 public:
  LoginAnswer NextLogin{"not scripted", false, std::nullopt};
  // By path; a path with no entry answers "not scripted".
  std::map<std::string, SocialLoginSdk::GraphResult> GraphAnswers;
  SocialLoginSdk::AppLinkResult AppLinkAnswer{"", "not scripted"};
  // Holds answers back until Release() when set.
  bool Hold = false;

  int LoginCalls = 0;
  int GraphCalls = 0;
  int AppLinkCalls = 0;
  int LogOutCalls = 0;
  std::vector<std::string> LastPermissions;
  std::string LastPath;
  SocialLoginSdk::Form LastForm;

  void LogIn(const std::vector<std::string>& permissions, std::function<void(LoginAnswer)> done) override;
  void Graph(const SocialLoginSdk::AccessToken& token, const std::string& path, SocialLoginSdk::HttpMethod method,
             const SocialLoginSdk::Form& form, std::function<void(SocialLoginSdk::GraphResult)> done) override;
  void AppLink(const std::optional<SocialLoginSdk::AccessToken>& token,
               std::function<void(SocialLoginSdk::AppLinkResult)> done) override;
  void LogOut(const SocialLoginSdk::AccessToken& token) override;

  // Answers the held calls, oldest first.
  void Release();

 private:
  void Answer(std::function<void()> answer);
  std::vector<std::function<void()>> mHeld;
};

}  // namespace platform::sdk
