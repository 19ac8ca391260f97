/*
 * Declares the analytics events as plain data records that hold values and do no counting or
 * checking of their own. Each record names itself as the template argument of its base, and its
 * static Describe, where present, ties a parameter name to a member through a member pointer. Code
 * that reports something fills a record and moves it into AnalyticsManager::EmitEvent, as
 * SendFeedback does with popup_feedback_lr_closed. The members are 32-bit integers, strings or
 * booleans, and start at 0, empty or false, so a forgotten assignment looks like a real zero or an
 * empty text.
 */
#pragma once
// The catalogue of analytics events: one record per event, fields in parameter order.

#include <cstdint>
#include <string>

#include "app/analytics/analytics_event.h"

namespace Vantor {

// --- Sign-in funnel

struct login_attempt : analytics_record<login_attempt> {
    // An integer used as a flag. The type admits other values than 0 and 1, so the sender has to
    // keep to these two; left alone, it reports no success.
    std::int32_t is_success = 0;
    std::int32_t auth_error_code = 0;
    // Free text. As a string parameter it is subject to the analytics limit of 100 UTF-16 units,
    // so the end of a long message is lost.
    std::string auth_error_message;
    std::int32_t number_of_login_attempts = 0;
    std::int32_t is_gate_active = 0;
    std::int32_t has_been_previously_logged = 0;
    // The name is a separate string that the compiler cannot check against the member. Two members
    // of the same type swapped here would still compile and would send each value under the
    // other's name. A new member is not reported until it has a line here.
    static void Describe(EventFields<login_attempt>& f) {
        f.Field("is_success", &login_attempt::is_success);
        f.Field("auth_error_code", &login_attempt::auth_error_code);
        f.Field("auth_error_message", &login_attempt::auth_error_message);
        f.Field("number_of_login_attempts", &login_attempt::number_of_login_attempts);
        f.Field("is_gate_active", &login_attempt::is_gate_active);
        f.Field("has_been_previously_logged", &login_attempt::has_been_previously_logged);
    }
};

// Extends the pattern of login_attempt with the legal-link clicks and the mail consent. The
// attempt counter has its own name here, so login and signup attempts stay separate parameters.
struct signup_attempt : analytics_record<signup_attempt> {
    std::int32_t is_success = 0;
    std::int32_t auth_error_code = 0;
    std::string auth_error_message;
    std::int32_t number_of_signup_attempts = 0;
    // The same parameter name is used by privacy_clicked and total_login_funnel, and the terms
    // counter is shared in the same way. Renaming one of them means renaming it in all three
    // records.
    std::int32_t number_of_privacy_clicks = 0;
    std::int32_t number_of_terms_clicks = 0;
    std::int32_t is_gate_active = 0;
    std::int32_t has_been_previously_logged = 0;
    // A plain integer has no "not answered" state: an unanswered question and a refusal both read
    // as 0. The claim sent by SetCustomClaims is optional and can express the difference.
    std::int32_t allow_spam = 0;
    static void Describe(EventFields<signup_attempt>& f) {
        f.Field("is_success", &signup_attempt::is_success);
        f.Field("auth_error_code", &signup_attempt::auth_error_code);
        f.Field("auth_error_message", &signup_attempt::auth_error_message);
        f.Field("number_of_signup_attempts", &signup_attempt::number_of_signup_attempts);
        f.Field("number_of_privacy_clicks", &signup_attempt::number_of_privacy_clicks);
        f.Field("number_of_terms_clicks", &signup_attempt::number_of_terms_clicks);
        f.Field("is_gate_active", &signup_attempt::is_gate_active);
        f.Field("has_been_previously_logged", &signup_attempt::has_been_previously_logged);
        f.Field("allow_spam", &signup_attempt::allow_spam);
    }
};

// Carries the outcome and the count of attempts but, unlike the login and signup records, neither
// the gate state nor the earlier-login flag.
struct reset_pswd_attempt : analytics_record<reset_pswd_attempt> {
    std::int32_t is_success = 0;
    std::int32_t auth_error_code = 0;
    std::string auth_error_message;
    std::int32_t number_of_reset_attempts = 0;
    static void Describe(EventFields<reset_pswd_attempt>& f) {
        f.Field("is_success", &reset_pswd_attempt::is_success);
        f.Field("auth_error_code", &reset_pswd_attempt::auth_error_code);
        f.Field("auth_error_message", &reset_pswd_attempt::auth_error_message);
        f.Field("number_of_reset_attempts", &reset_pswd_attempt::number_of_reset_attempts);
    }
};

// Has no error code or message, so a failed resend is visible only as is_success being 0.
struct resend_email_confirmation : analytics_record<resend_email_confirmation> {
    std::int32_t is_success = 0;
    // Uses the same parameter name as the total in total_login_funnel, so the count of a single
    // event and the final total can be compared directly.
    std::int32_t number_of_confirmations_attempts = 0;
    static void Describe(EventFields<resend_email_confirmation>& f) {
        f.Field("is_success", &resend_email_confirmation::is_success);
        f.Field("number_of_confirmations_attempts",
                &resend_email_confirmation::number_of_confirmations_attempts);
    }
};

// Marks the display of the screen; verification_attempt reports what follows. Three context flags
// have the same names in both records, so the two can be analysed side by side.
struct verification_screen_shown : analytics_record<verification_screen_shown> {
    // The login-or-signup distinction is named differently here than in verification_attempt,
    // where it is is_login_or_signup. A query over both events has to use both names.
    std::string verification_login_or_signup;
    std::int32_t is_from_loading = 0;
    std::int32_t is_gate_active = 0;
    std::int32_t has_been_previously_logged = 0;
    static void Describe(EventFields<verification_screen_shown>& f) {
        f.Field("verification_login_or_signup",
                &verification_screen_shown::verification_login_or_signup);
        f.Field("is_from_loading", &verification_screen_shown::is_from_loading);
        f.Field("is_gate_active", &verification_screen_shown::is_gate_active);
        f.Field("has_been_previously_logged",
                &verification_screen_shown::has_been_previously_logged);
    }
};

struct verification_attempt : analytics_record<verification_attempt> {
    std::int32_t is_success = 0;
    std::int32_t auth_error_code = 0;
    std::string auth_error_message;
    std::string verification_mode;
    // A string despite the is_ prefix. The sender puts a word here, not 0 or 1.
    std::string is_login_or_signup;
    std::int32_t is_from_loading = 0;
    std::int32_t is_gate_active = 0;
    std::int32_t has_been_previously_logged = 0;
    static void Describe(EventFields<verification_attempt>& f) {
        f.Field("is_success", &verification_attempt::is_success);
        f.Field("auth_error_code", &verification_attempt::auth_error_code);
        f.Field("auth_error_message", &verification_attempt::auth_error_message);
        f.Field("verification_mode", &verification_attempt::verification_mode);
        f.Field("is_login_or_signup", &verification_attempt::is_login_or_signup);
        f.Field("is_from_loading", &verification_attempt::is_from_loading);
        f.Field("is_gate_active", &verification_attempt::is_gate_active);
        f.Field("has_been_previously_logged", &verification_attempt::has_been_previously_logged);
    }
};

// Has no Describe and no members: the event says that something happened and adds no parameters of
// its own. Adding a parameter takes both a member and a Describe.
struct login_screen_shown : analytics_record<login_screen_shown> {};

// The member is a count and not a flag; it has to be filled in by the sender, because a new record
// starts again at 0.
struct privacy_clicked : analytics_record<privacy_clicked> {
    std::int32_t number_of_privacy_clicks = 0;
    static void Describe(EventFields<privacy_clicked>& f) {
        f.Field("number_of_privacy_clicks", &privacy_clicked::number_of_privacy_clicks);
    }
};

struct terms_clicked : analytics_record<terms_clicked> {
    std::int32_t number_of_terms_clicks = 0;
    static void Describe(EventFields<terms_clicked>& f) {
        f.Field("number_of_terms_clicks", &terms_clicked::number_of_terms_clicks);
    }
};

// A summary of the whole sign-in flow. The record does not add anything up; the totals must be
// kept elsewhere and copied in just before it is sent. Its names for login and signup attempts
// lack the number_of_ prefix used in the single attempt events, so they are different parameters.
struct total_login_funnel : analytics_record<total_login_funnel> {
    std::int32_t is_automatic_login = 0;
    std::int32_t is_login_success = 0;
    // A count, in contrast to is_login_success just above, which is a flag. Values above 1 are
    // legitimate for this member and the next.
    std::int32_t number_of_signup_success = 0;
    std::int32_t number_of_reset_pswd_success = 0;
    std::int32_t login_attempts = 0;
    std::int32_t signup_attempts = 0;
    // The spelling is part of the parameter name the backend receives. The member can be renamed
    // freely together with its pointer, but a respelled string would arrive as a new parameter,
    // apart from the values already collected.
    std::int32_t reset_pswd_attemts = 0;
    std::int32_t number_of_confirmations_attempts = 0;
    std::int32_t number_of_privacy_clicks = 0;
    std::int32_t number_of_terms_clicks = 0;
    std::int32_t is_gate_active = 0;
    std::int32_t has_been_previously_logged = 0;
    static void Describe(EventFields<total_login_funnel>& f) {
        f.Field("is_automatic_login", &total_login_funnel::is_automatic_login);
        f.Field("is_login_success", &total_login_funnel::is_login_success);
        f.Field("number_of_signup_success", &total_login_funnel::number_of_signup_success);
        f.Field("number_of_reset_pswd_success", &total_login_funnel::number_of_reset_pswd_success);
        f.Field("login_attempts", &total_login_funnel::login_attempts);
        f.Field("signup_attempts", &total_login_funnel::signup_attempts);
        f.Field("reset_pswd_attemts", &total_login_funnel::reset_pswd_attemts);
        f.Field("number_of_confirmations_attempts",
                &total_login_funnel::number_of_confirmations_attempts);
        f.Field("number_of_privacy_clicks", &total_login_funnel::number_of_privacy_clicks);
        f.Field("number_of_terms_clicks", &total_login_funnel::number_of_terms_clicks);
        f.Field("is_gate_active", &total_login_funnel::is_gate_active);
        f.Field("has_been_previously_logged", &total_login_funnel::has_been_previously_logged);
    }
};

// Joins the screen that was left with a flag for whether the skip was automatic. An empty
// screen_source means that the sender did not set it.
struct skip_login : analytics_record<skip_login> {
    std::string screen_source;
    std::int32_t is_automatic = 0;
    static void Describe(EventFields<skip_login>& f) {
        f.Field("screen_source", &skip_login::screen_source);
        f.Field("is_automatic", &skip_login::is_automatic);
    }
};

// is_automatic is also used by skip_login, with the same integer type, so both events can be
// filtered by one parameter name.
struct user_logout : analytics_record<user_logout> {
    std::int32_t is_automatic = 0;
    std::int32_t inside_game = 0;
    std::string logout_cause;
    static void Describe(EventFields<user_logout>& f) {
        f.Field("is_automatic", &user_logout::is_automatic);
        f.Field("inside_game", &user_logout::inside_game);
        f.Field("logout_cause", &user_logout::logout_cause);
    }
};

// A general-purpose record made of strings only. A number in action_data must first be turned into
// text, and each of the strings is limited separately to 100 UTF-16 units.
struct element_interaction : analytics_record<element_interaction> {
    std::string screen_name;
    std::string element_type;
    std::string element_id;
    std::string action_type;
    std::string action_data;
    static void Describe(EventFields<element_interaction>& f) {
        f.Field("screen_name", &element_interaction::screen_name);
        f.Field("element_type", &element_interaction::element_type);
        f.Field("element_id", &element_interaction::element_id);
        f.Field("action_type", &element_interaction::action_type);
        f.Field("action_data", &element_interaction::action_data);
    }
};

// --- Landing, gate and profile

struct gate_shown : analytics_record<gate_shown> {
    std::int32_t is_forced = 0;
    // A running total given by the sender; creating a record does not advance it.
    std::int32_t total_forced_gates_shown = 0;
    std::int32_t is_inside_game = 0;
    std::int32_t is_user_logged = 0;
    std::int32_t is_gate_landing = 0;
    static void Describe(EventFields<gate_shown>& f) {
        f.Field("is_forced", &gate_shown::is_forced);
        f.Field("total_forced_gates_shown", &gate_shown::total_forced_gates_shown);
        f.Field("is_inside_game", &gate_shown::is_inside_game);
        f.Field("is_user_logged", &gate_shown::is_user_logged);
        f.Field("is_gate_landing", &gate_shown::is_gate_landing);
    }
};

// Repeats three parameters of gate_shown under the same names, so a closing can be related to its
// display. The inside-game and logged-in flags are absent here and have to be looked up in the
// earlier event.
struct gate_closed : analytics_record<gate_closed> {
    std::int32_t is_forced = 0;
    std::int32_t total_forced_gates_shown = 0;
    std::string closing_reason;
    std::int32_t is_gate_landing = 0;
    static void Describe(EventFields<gate_closed>& f) {
        f.Field("is_forced", &gate_closed::is_forced);
        f.Field("total_forced_gates_shown", &gate_closed::total_forced_gates_shown);
        f.Field("closing_reason", &gate_closed::closing_reason);
        f.Field("is_gate_landing", &gate_closed::is_gate_landing);
    }
};

// Carries a single reason as text, under a name different from the closing_reason of the gate and
// profile events.
struct landing_exit : analytics_record<landing_exit> {
    std::string exit_reason;
    static void Describe(EventFields<landing_exit>& f) {
        f.Field("exit_reason", &landing_exit::exit_reason);
    }
};

// Offers one free string. Several values have to be packed into it by the sender and together stay
// within 100 UTF-16 units, or the tail is cut.
struct landing_custom : analytics_record<landing_custom> {
    std::string custom_param;
    static void Describe(EventFields<landing_custom>& f) {
        f.Field("custom_param", &landing_custom::custom_param);
    }
};

struct profile_closed : analytics_record<profile_closed> {
    std::string closing_reason;
    // Within this struct the name means the member and hides the event type privacy_clicked
    // declared above. Code placed inside profile_closed that needs the type must write
    // Vantor::privacy_clicked.
    std::int32_t privacy_clicked = 0;
    std::int32_t support_clicked = 0;
    std::int32_t agreement_clicked = 0;
    static void Describe(EventFields<profile_closed>& f) {
        f.Field("closing_reason", &profile_closed::closing_reason);
        f.Field("privacy_clicked", &profile_closed::privacy_clicked);
        f.Field("support_clicked", &profile_closed::support_clicked);
        f.Field("agreement_clicked", &profile_closed::agreement_clicked);
    }
};

// The src parameter also appears in popup_survey.
struct faq_popup : analytics_record<faq_popup> {
    std::string src;
    static void Describe(EventFields<faq_popup>& f) { f.Field("src", &faq_popup::src); }
};

// The two flags are independent and the type does not exclude both being 1. Both at 0 describes an
// attempt that neither succeeded nor was cancelled by the user.
struct deleting_user_popup : analytics_record<deleting_user_popup> {
    std::int32_t is_succesful = 0;
    std::int32_t is_canceled_by_user = 0;
    static void Describe(EventFields<deleting_user_popup>& f) {
        f.Field("is_succesful", &deleting_user_popup::is_succesful);
        f.Field("is_canceled_by_user", &deleting_user_popup::is_canceled_by_user);
    }
};

// An event without parameters; the details follow in popup_feedback_lr_closed.
struct popup_feedback_lr_shown : analytics_record<popup_feedback_lr_shown> {};

struct popup_feedback_lr_closed : analytics_record<popup_feedback_lr_closed> {
    // SendFeedback sets this to "feedback_sent", and does so only after the function has answered
    // "ok".
    std::string closing_reason;
    // Text although it comes from a number: SendFeedback converts the sentiment with
    // std::to_string, so 1 is sent as the string "1". Changing the member to an integer would
    // change the parameter's type at the backend.
    std::string like_state;
    static void Describe(EventFields<popup_feedback_lr_closed>& f) {
        f.Field("closing_reason", &popup_feedback_lr_closed::closing_reason);
        f.Field("like_state", &popup_feedback_lr_closed::like_state);
    }
};

// --- Inbox, cross-promotion, links and push

struct zad_inbox_interaction : analytics_record<zad_inbox_interaction> {
    // Tells the different inbox actions apart, as one record serves them all. Members that do not
    // apply to an action simply keep their defaults.
    std::string interaction_type;
    std::string group_id;
    std::string post_id;
    std::string post_title;
    // Long addresses are cut at 100 UTF-16 units like other strings, so the reported value may not
    // open as a link.
    std::string button_url;
    std::int32_t is_first_time_read = 0;
    std::string campaign_id;
    std::string game_promoted;
    static void Describe(EventFields<zad_inbox_interaction>& f) {
        f.Field("interaction_type", &zad_inbox_interaction::interaction_type);
        f.Field("group_id", &zad_inbox_interaction::group_id);
        f.Field("post_id", &zad_inbox_interaction::post_id);
        f.Field("post_title", &zad_inbox_interaction::post_title);
        f.Field("button_url", &zad_inbox_interaction::button_url);
        f.Field("is_first_time_read", &zad_inbox_interaction::is_first_time_read);
        f.Field("campaign_id", &zad_inbox_interaction::campaign_id);
        f.Field("game_promoted", &zad_inbox_interaction::game_promoted);
    }
};

// The base for the cross-promotion events: click and error repeat its nine parameters under the
// same names, which lets displays, clicks and errors be compared by campaign and placement. A
// parameter added here usually belongs in the other two as well.
struct cross_promo_present : analytics_record<cross_promo_present> {
    std::string campaign_id;
    std::string game_promoted;
    std::string placement;
    std::string sub_placement;
    std::int32_t is_auto_displayed = 0;
    // The three counters are snapshots supplied by the sender. As they share one type, an exchange
    // of two of them goes unnoticed by the compiler.
    std::int32_t session_counter = 0;
    std::int32_t lifetime_counter = 0;
    std::int32_t link_click_counter = 0;
    // An integer with a name of its own; it is not the vendor_id_scope key that RuntimeProperties
    // sends.
    std::int32_t scope_vendor_id = 0;
    static void Describe(EventFields<cross_promo_present>& f) {
        f.Field("campaign_id", &cross_promo_present::campaign_id);
        f.Field("game_promoted", &cross_promo_present::game_promoted);
        f.Field("placement", &cross_promo_present::placement);
        f.Field("sub_placement", &cross_promo_present::sub_placement);
        f.Field("is_auto_displayed", &cross_promo_present::is_auto_displayed);
        f.Field("session_counter", &cross_promo_present::session_counter);
        f.Field("lifetime_counter", &cross_promo_present::lifetime_counter);
        f.Field("link_click_counter", &cross_promo_present::link_click_counter);
        f.Field("scope_vendor_id", &cross_promo_present::scope_vendor_id);
    }
};

// Same members in the same order as cross_promo_present, but with its own Describe, because the
// member pointers are tied to the struct they name. When a block is copied for a new event, each
// qualifier has to be changed along with it.
struct cross_promo_click : analytics_record<cross_promo_click> {
    std::string campaign_id;
    std::string game_promoted;
    std::string placement;
    std::string sub_placement;
    std::int32_t is_auto_displayed = 0;
    std::int32_t session_counter = 0;
    std::int32_t lifetime_counter = 0;
    std::int32_t link_click_counter = 0;
    std::int32_t scope_vendor_id = 0;
    static void Describe(EventFields<cross_promo_click>& f) {
        f.Field("campaign_id", &cross_promo_click::campaign_id);
        f.Field("game_promoted", &cross_promo_click::game_promoted);
        f.Field("placement", &cross_promo_click::placement);
        f.Field("sub_placement", &cross_promo_click::sub_placement);
        f.Field("is_auto_displayed", &cross_promo_click::is_auto_displayed);
        f.Field("session_counter", &cross_promo_click::session_counter);
        f.Field("lifetime_counter", &cross_promo_click::lifetime_counter);
        f.Field("link_click_counter", &cross_promo_click::link_click_counter);
        f.Field("scope_vendor_id", &cross_promo_click::scope_vendor_id);
    }
};

struct cross_promo_error : analytics_record<cross_promo_error> {
    std::string campaign_id;
    std::string game_promoted;
    std::string placement;
    std::string sub_placement;
    // Placed after the four identifying strings, so the later parameters sit one position further
    // back than in the display and click events. The text is shortened at 100 UTF-16 units.
    std::string error_message;
    std::int32_t is_auto_displayed = 0;
    std::int32_t session_counter = 0;
    std::int32_t lifetime_counter = 0;
    std::int32_t link_click_counter = 0;
    std::int32_t scope_vendor_id = 0;
    static void Describe(EventFields<cross_promo_error>& f) {
        f.Field("campaign_id", &cross_promo_error::campaign_id);
        f.Field("game_promoted", &cross_promo_error::game_promoted);
        f.Field("placement", &cross_promo_error::placement);
        f.Field("sub_placement", &cross_promo_error::sub_placement);
        f.Field("error_message", &cross_promo_error::error_message);
        f.Field("is_auto_displayed", &cross_promo_error::is_auto_displayed);
        f.Field("session_counter", &cross_promo_error::session_counter);
        f.Field("lifetime_counter", &cross_promo_error::lifetime_counter);
        f.Field("link_click_counter", &cross_promo_error::link_click_counter);
        f.Field("scope_vendor_id", &cross_promo_error::scope_vendor_id);
    }
};

// Holds the campaign tags of a link as separate strings. A tag missing from the link has no
// special marker here; it stays an empty string, the same as a tag that was present but blank.
struct dynamic_link_reopen : analytics_record<dynamic_link_reopen> {
    // BackendProperties also sends a utm_campaign, but takes it from the cached analytics property
    // and not from this event.
    std::string utm_campaign;
    std::string utm_source;
    std::string utm_medium;
    std::string utm_term;
    std::string utm_content;
    std::string dynamic_link_id;
    std::string game_id;
    static void Describe(EventFields<dynamic_link_reopen>& f) {
        f.Field("utm_campaign", &dynamic_link_reopen::utm_campaign);
        f.Field("utm_source", &dynamic_link_reopen::utm_source);
        f.Field("utm_medium", &dynamic_link_reopen::utm_medium);
        f.Field("utm_term", &dynamic_link_reopen::utm_term);
        f.Field("utm_content", &dynamic_link_reopen::utm_content);
        f.Field("dynamic_link_id", &dynamic_link_reopen::dynamic_link_id);
        f.Field("game_id", &dynamic_link_reopen::game_id);
    }
};

struct fcm_token_received : analytics_record<fcm_token_received> {
    // A real boolean, unlike the integer flags of the sign-in events. AddBaseTypeParam turns true
    // into the 64-bit integer 1 and false into 0, so a boolean and an integer flag end up as the
    // same parameter type.
    bool valid = false;
    bool uploaded = false;
    // This and refresh are strings although their names read like flags; a boolean has to be
    // turned into text before it is assigned.
    std::string changed;
    std::string refresh;
    static void Describe(EventFields<fcm_token_received>& f) {
        f.Field("valid", &fcm_token_received::valid);
        f.Field("uploaded", &fcm_token_received::uploaded);
        f.Field("changed", &fcm_token_received::changed);
        f.Field("refresh", &fcm_token_received::refresh);
    }
};

struct fcm_message_received : analytics_record<fcm_message_received> {
    std::string id;
    std::string deep_link;
    // Starts as false, so a message that is merely received needs no assignment, while the opening
    // of one must be set explicitly.
    bool opened = false;
    std::string country;
    static void Describe(EventFields<fcm_message_received>& f) {
        f.Field("id", &fcm_message_received::id);
        f.Field("deep_link", &fcm_message_received::deep_link);
        f.Field("opened", &fcm_message_received::opened);
        f.Field("country", &fcm_message_received::country);
    }
};

// Both values are bare numbers with no names attached, so the sender and whoever reads the reports
// must agree on what a given status stands for.
struct notification_permissions : analytics_record<notification_permissions> {
    std::int32_t status = 0;
    std::int32_t attempt = 0;
    static void Describe(EventFields<notification_permissions>& f) {
        f.Field("status", &notification_permissions::status);
        f.Field("attempt", &notification_permissions::attempt);
    }
};

// --- Social

struct friend_link_shared : analytics_record<friend_link_shared> {
    // Precedes the block of friend count, installed games, username and avatar that the events of
    // this section share in the same relative order. Keeping that block alike lets one query cover
    // them.
    std::string share_method;
    std::int32_t friend_count = 0;
    std::int32_t installed_games_count = 0;
    std::string username;
    std::string avatar_id;
    static void Describe(EventFields<friend_link_shared>& f) {
        f.Field("share_method", &friend_link_shared::share_method);
        f.Field("friend_count", &friend_link_shared::friend_count);
        f.Field("installed_games_count", &friend_link_shared::installed_games_count);
        f.Field("username", &friend_link_shared::username);
        f.Field("avatar_id", &friend_link_shared::avatar_id);
    }
};

// There is no success flag: the error text is the single member that tells how the request went,
// so it should stay empty when nothing failed.
struct send_friend_request : analytics_record<send_friend_request> {
    std::int32_t friend_count = 0;
    std::int32_t installed_games_count = 0;
    std::string username;
    std::string avatar_id;
    std::string error;
    static void Describe(EventFields<send_friend_request>& f) {
        f.Field("friend_count", &send_friend_request::friend_count);
        f.Field("installed_games_count", &send_friend_request::installed_games_count);
        f.Field("username", &send_friend_request::username);
        f.Field("avatar_id", &send_friend_request::avatar_id);
        f.Field("error", &send_friend_request::error);
    }
};

struct answer_friend_request : analytics_record<answer_friend_request> {
    // Holds the answer that was given, while error further down tells whether sending it failed.
    // The two are separate, so a refusal is not an error.
    std::string result;
    std::int32_t friend_count = 0;
    std::int32_t installed_games_count = 0;
    std::string username;
    std::string avatar_id;
    std::string error;
    static void Describe(EventFields<answer_friend_request>& f) {
        f.Field("result", &answer_friend_request::result);
        f.Field("friend_count", &answer_friend_request::friend_count);
        f.Field("installed_games_count", &answer_friend_request::installed_games_count);
        f.Field("username", &answer_friend_request::username);
        f.Field("avatar_id", &answer_friend_request::avatar_id);
        f.Field("error", &answer_friend_request::error);
    }
};

// Same members and order as send_friend_request, so only the event type tells a removal from a
// request.
struct delete_friend : analytics_record<delete_friend> {
    std::int32_t friend_count = 0;
    std::int32_t installed_games_count = 0;
    std::string username;
    std::string avatar_id;
    std::string error;
    static void Describe(EventFields<delete_friend>& f) {
        f.Field("friend_count", &delete_friend::friend_count);
        f.Field("installed_games_count", &delete_friend::installed_games_count);
        f.Field("username", &delete_friend::username);
        f.Field("avatar_id", &delete_friend::avatar_id);
        f.Field("error", &delete_friend::error);
    }
};

// Consists of nothing but the block shared by the social events, and therefore describes the
// situation and no outcome.
struct open_friends_screen : analytics_record<open_friends_screen> {
    std::int32_t friend_count = 0;
    std::int32_t installed_games_count = 0;
    std::string username;
    std::string avatar_id;
    static void Describe(EventFields<open_friends_screen>& f) {
        f.Field("friend_count", &open_friends_screen::friend_count);
        f.Field("installed_games_count", &open_friends_screen::installed_games_count);
        f.Field("username", &open_friends_screen::username);
        f.Field("avatar_id", &open_friends_screen::avatar_id);
    }
};

struct open_friend_profile : analytics_record<open_friend_profile> {
    // Not to be confused with installed_games_count two members below. Both are integers, so
    // exchanging them would compile and silently swap the two counts.
    std::int32_t friend_installed_games_count = 0;
    std::int32_t friend_count = 0;
    std::int32_t installed_games_count = 0;
    std::string username;
    std::string avatar_id;
    static void Describe(EventFields<open_friend_profile>& f) {
        f.Field("friend_installed_games_count", &open_friend_profile::friend_installed_games_count);
        f.Field("friend_count", &open_friend_profile::friend_count);
        f.Field("installed_games_count", &open_friend_profile::installed_games_count);
        f.Field("username", &open_friend_profile::username);
        f.Field("avatar_id", &open_friend_profile::avatar_id);
    }
};

// --- Hub and game page

struct click_event : analytics_record<click_event> {
    std::string to_screen;
    // Extra information for the click as one string; a click without any leaves it empty.
    std::string event_param;
    // Repeated in the hub and game-page events except vn_game_present, with one name and type, so
    // they can be split by this flag in the same way.
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<click_event>& f) {
        f.Field("to_screen", &click_event::to_screen);
        f.Field("event_param", &click_event::event_param);
        f.Field("is_user_validated", &click_event::is_user_validated);
    }
};

struct video_audio_toggle : analytics_record<video_audio_toggle> {
    // Text and not a flag, so the sender must use the same words each time; two spellings of one
    // state would be counted as two values.
    std::string option;
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<video_audio_toggle>& f) {
        f.Field("option", &video_audio_toggle::option);
        f.Field("is_user_validated", &video_audio_toggle::is_user_validated);
    }
};

struct download_play_button : analytics_record<download_play_button> {
    std::string button_type;
    std::string game_name;
    std::string dynamic_link_game_promoted;
    // An integer, so a bool assigned to it becomes 1 or 0. A value taken from
    // zirivaDadoSystem::IsAppInstalled is 0 on every platform but Android, and there also when the
    // plug-in call fails.
    std::int32_t is_app_installed = 0;
    std::int32_t is_user_validated = 0;
    std::string campaign_id;
    static void Describe(EventFields<download_play_button>& f) {
        f.Field("button_type", &download_play_button::button_type);
        f.Field("game_name", &download_play_button::game_name);
        f.Field("dynamic_link_game_promoted", &download_play_button::dynamic_link_game_promoted);
        f.Field("is_app_installed", &download_play_button::is_app_installed);
        f.Field("is_user_validated", &download_play_button::is_user_validated);
        f.Field("campaign_id", &download_play_button::campaign_id);
    }
};

// Uses one member per screenshot because parameters are single values and cannot hold a list.
struct screenshot_seen : analytics_record<screenshot_seen> {
    std::string game_name;
    // The slots run from 0 to 10, which makes eleven. A game with 14 screenshots can report the
    // first eleven one by one; those at indexes 11 to 13 have no slot and show up only in
    // total_number_of_screenshots. Code that fills the slots from an index must stop at 10.
    std::int32_t screenshot_0 = 0;
    std::int32_t screenshot_1 = 0;
    std::int32_t screenshot_2 = 0;
    std::int32_t screenshot_3 = 0;
    std::int32_t screenshot_4 = 0;
    std::int32_t screenshot_5 = 0;
    std::int32_t screenshot_6 = 0;
    std::int32_t screenshot_7 = 0;
    std::int32_t screenshot_8 = 0;
    std::int32_t screenshot_9 = 0;
    std::int32_t screenshot_10 = 0;
    std::int32_t total_number_of_screenshots = 0;
    // Separate members for on and off, so both directions can be reported in one event. The string
    // spelling differs from that in video_audio_toggle and has to be matched exactly in queries.
    std::int32_t video_audio_toogle_on = 0;
    std::int32_t video_audio_toogle_off = 0;
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<screenshot_seen>& f) {
        f.Field("game_name", &screenshot_seen::game_name);
        f.Field("screenshot_0", &screenshot_seen::screenshot_0);
        f.Field("screenshot_1", &screenshot_seen::screenshot_1);
        f.Field("screenshot_2", &screenshot_seen::screenshot_2);
        f.Field("screenshot_3", &screenshot_seen::screenshot_3);
        f.Field("screenshot_4", &screenshot_seen::screenshot_4);
        f.Field("screenshot_5", &screenshot_seen::screenshot_5);
        f.Field("screenshot_6", &screenshot_seen::screenshot_6);
        f.Field("screenshot_7", &screenshot_seen::screenshot_7);
        f.Field("screenshot_8", &screenshot_seen::screenshot_8);
        f.Field("screenshot_9", &screenshot_seen::screenshot_9);
        f.Field("screenshot_10", &screenshot_seen::screenshot_10);
        f.Field("total_number_of_screenshots", &screenshot_seen::total_number_of_screenshots);
        f.Field("video_audio_toogle_on", &screenshot_seen::video_audio_toogle_on);
        f.Field("video_audio_toogle_off", &screenshot_seen::video_audio_toogle_off);
        f.Field("is_user_validated", &screenshot_seen::is_user_validated);
    }
};

struct featured_game_seen : analytics_record<featured_game_seen> {
    // Games are given as integers here, not by name as in the neighbouring events, so the two
    // cannot be joined without a mapping kept elsewhere.
    std::int32_t game_seen = 0;
    std::int32_t game_source = 0;
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<featured_game_seen>& f) {
        f.Field("game_seen", &featured_game_seen::game_seen);
        f.Field("game_source", &featured_game_seen::game_source);
        f.Field("is_user_validated", &featured_game_seen::is_user_validated);
    }
};

struct end_of_vertical_scroll_reached : analytics_record<end_of_vertical_scroll_reached> {
    // Sent as game, whereas download_play_button, screenshot_seen and vn_game_present use
    // game_name; show_game_faq follows the short form as well.
    std::string game;
    // The count per session lives with the sender, which also has to reset it; a new record knows
    // nothing of earlier ones.
    std::int32_t times_reached_session = 0;
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<end_of_vertical_scroll_reached>& f) {
        f.Field("game", &end_of_vertical_scroll_reached::game);
        f.Field("times_reached_session", &end_of_vertical_scroll_reached::times_reached_session);
        f.Field("is_user_validated", &end_of_vertical_scroll_reached::is_user_validated);
    }
};

struct show_game_faq : analytics_record<show_game_faq> {
    std::string game;
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<show_game_faq>& f) {
        f.Field("game", &show_game_faq::game);
        f.Field("is_user_validated", &show_game_faq::is_user_validated);
    }
};

struct popup_survey : analytics_record<popup_survey> {
    // The choice is sent as text. The same parameter name occurs in video_audio_toggle with other
    // content, so values have to be read together with the event they came from.
    std::string option;
    std::string src;
    std::int32_t is_user_validated = 0;
    static void Describe(EventFields<popup_survey>& f) {
        f.Field("option", &popup_survey::option);
        f.Field("src", &popup_survey::src);
        f.Field("is_user_validated", &popup_survey::is_user_validated);
    }
};

// The one event of this section without is_user_validated. It shares game_name, campaign_id and
// dynamic_link_game_promoted with download_play_button, so a presented game can be related to a
// later press of its button.
struct vn_game_present : analytics_record<vn_game_present> {
    std::string game_name;
    std::string placement;
    std::string campaign_id;
    std::string dynamic_link_game_promoted;
    // This spelling is what the backend receives as the parameter name, so a change of the string
    // breaks the link to existing data. The flag is independent of is_preregistration_available,
    // and both may be 1 together.
    std::int32_t is_comming_soon = 0;
    std::int32_t is_preregistration_available = 0;
    static void Describe(EventFields<vn_game_present>& f) {
        f.Field("game_name", &vn_game_present::game_name);
        f.Field("placement", &vn_game_present::placement);
        f.Field("campaign_id", &vn_game_present::campaign_id);
        f.Field("dynamic_link_game_promoted", &vn_game_present::dynamic_link_game_promoted);
        f.Field("is_comming_soon", &vn_game_present::is_comming_soon);
        f.Field("is_preregistration_available", &vn_game_present::is_preregistration_available);
    }
};

}  // namespace Vantor
