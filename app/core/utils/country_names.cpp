// Region names in English and Burmese, the short display names of CLDR (generated once from the
// CLDR region names and kept as text: code, English name, Burmese name, one region a line).

#include "app/core/utils/country_flag.h"

namespace vamu::flags {

// One row per line, cut by position: two letters of code, a bar, the English name, a bar, the
// Burmese name. A code of another length would shift the cut. The line breaks at both ends of the
// raw literal are trimmed by the reader, but a blank line between rows would become a row with an
// empty code. Row order matters where codes share a name: Vietnam stands under VD and later under
// VN, so a lookup by name gives VN. The text is null-terminated and lives as long as the program,
// so callers must not free it.
const char16_t* countryTable() {
    return uR"(
AC|Ascension Island|အဆန်းရှင်းကျွန်း
AD|Andorra|အန်ဒိုရာ
AE|United Arab Emirates|ယူအေအီး
AF|Afghanistan|အာဖဂန်နစ္စတန်
AG|Antigua & Barbuda|အန်တီဂွါနှင့် ဘာဘူဒါ
AI|Anguilla|အန်ဂီလာ
AL|Albania|အယ်လ်ဘေးနီးယား
AM|Armenia|အာမေးနီးယား
AO|Angola|အန်ဂိုလာ
AQ|Antarctica|အန်တာတိက
AR|Argentina|အာဂျင်တီးနား
AS|American Samoa|အမေရိကန် ဆမိုးအား
AT|Austria|ဩစတြီးယား
AU|Australia|ဩစတြေးလျ
AW|Aruba|အာရူးဗား
AX|Åland Islands|အာလန်ကျွန်း
AZ|Azerbaijan|အဇာဘိုင်ဂျန်
BA|Bosnia & Herzegovina|ဘော့စနီးယားနှင့် ဟာဇီဂိုဗီနား
BB|Barbados|ဘာဘေးဒိုးစ်
BD|Bangladesh|ဘင်္ဂလားဒေ့ရှ်
BE|Belgium|ဘယ်လ်ဂျီယမ်
BF|Burkina Faso|ဘာကီးနား ဖားဆို
BG|Bulgaria|ဘူလ်ဂေးရီးယား
BH|Bahrain|ဘာရိန်း
BI|Burundi|ဘူရွန်ဒီ
BJ|Benin|ဘီနင်
BL|St. Barthélemy|စိန့်ဘာသယ်လ်မီ
BM|Bermuda|ဘာမြူဒါ
BN|Brunei|ဘရူနိုင်း
BO|Bolivia|ဘိုလီးဗီးယား
BQ|Caribbean Netherlands|ကာရစ်ဘီယံ နယ်သာလန်
BR|Brazil|ဘရာဇီး
BS|Bahamas|ဘဟားမား
BT|Bhutan|ဘူတန်
BV|Bouvet Island|ဘူဗက်ကျွန်း
BW|Botswana|ဘော့ဆွာနာ
BY|Belarus|ဘီလာရုစ်
BZ|Belize|ဘလိဇ်
CA|Canada|ကနေဒါ
CC|Cocos (Keeling) Islands|ကိုကိုးကျွန်း
CD|Congo - Kinshasa|ကွန်ဂို
CF|Central African Republic|ဗဟို အာဖရိက ပြည်ထောင်စု
CG|Congo - Brazzaville|ကွန်ဂို-ဘရာဇာဗီးလ်
CH|Switzerland|ဆွစ်ဇာလန်
CI|Côte d’Ivoire|ကို့တ် ဒီဗွာ
CK|Cook Islands|ကွတ် ကျွန်းစု
CL|Chile|ချီလီ
CM|Cameroon|ကင်မရွန်း
CN|China|တရုတ်
CO|Colombia|ကိုလံဘီယာ
CP|Clipperton Island|ကလစ်ပါတန်ကျွန်း
CQ|Sark|ဆာ့က်
CR|Costa Rica|ကို့စ်တာရီကာ
CU|Cuba|ကျူးဘား
CV|Cape Verde|ကိတ်ဗာဒီ
CW|Curaçao|ကျူရေးကိုးစ်
CX|Christmas Island|ခရစ်စမတ် ကျွန်း
CY|Cyprus|ဆိုက်ပရပ်စ်
CZ|Czechia|ချက်ကီယား
DE|Germany|ဂျာမနီ
DG|Diego Garcia|ဒီအဲဂိုဂါစီရာ
DJ|Djibouti|ဂျီဘူတီ
DK|Denmark|ဒိန်းမတ်
DM|Dominica|ဒိုမီနီကာ
DO|Dominican Republic|ဒိုမီနီကန်
DY|Benin|ဘီနင်
DZ|Algeria|အယ်လ်ဂျီးရီးယား
EA|Ceuta & Melilla|ဆယ်ဥတာနှင့်မယ်လီလ်လာ
EC|Ecuador|အီကွေဒေါ
EE|Estonia|အက်စတိုးနီးယား
EG|Egypt|အီဂျစ်
EH|Western Sahara|အနောက် ဆာဟာရ
ER|Eritrea|အီရီထရီးယား
ES|Spain|စပိန်
ET|Ethiopia|အီသီယိုးပီးယား
EU|European Union|ဥရောပသမဂ္ဂ
FI|Finland|ဖင်လန်
FJ|Fiji|ဖီဂျီ
FK|Falkland Islands|ဖော့ကလန် ကျွန်းစု
FM|Micronesia|မိုင်ခရိုနီရှား
FO|Faroe Islands|ဖာရိုး ကျွန်းစုများ
FR|France|ပြင်သစ်
GA|Gabon|ဂါဘွန်
GB|United Kingdom|ယူနိုက်တက်ကင်းဒမ်း
GD|Grenada|ဂရီနေဒါ
GE|Georgia|ဂျော်ဂျီယာ
GF|French Guiana|ပြင်သစ် ဂီယာနာ
GG|Guernsey|ဂွန်းဇီ
GH|Ghana|ဂါနာ
GI|Gibraltar|ဂျီဘရော်လ်တာ
GL|Greenland|ဂရင်းလန်း
GM|Gambia|ဂမ်ဘီရာ
GN|Guinea|ဂီနီ
GP|Guadeloupe|ဂွါဒီလု
GQ|Equatorial Guinea|အီကွေတာ ဂီနီ
GR|Greece|ဂရိ
GS|South Georgia & South Sandwich Islands|တောင် ဂျော်ဂျီယာ နှင့် တောင် ဆင်းဒဝစ်ဂျ် ကျွန်းစုများ
GT|Guatemala|ဂွါတီမာလာ
GU|Guam|ဂူအမ်
GW|Guinea-Bissau|ဂီနီ-ဘီစော
GY|Guyana|ဂိုင်ယာနာ
HK|Hong Kong SAR China|ဟောင်ကောင် (တရုတ်ပြည်)
HM|Heard & McDonald Islands|ဟတ်ကျွန်းနှင့်မက်ဒေါနယ်ကျွန်းစု
HN|Honduras|ဟွန်ဒူးရပ်စ်
HR|Croatia|ခရိုအေးရှား
HT|Haiti|ဟေတီ
HU|Hungary|ဟန်ဂေရီ
IC|Canary Islands|ကနေရီ ကျွန်းစု
ID|Indonesia|အင်ဒိုနီးရှား
IE|Ireland|အိုင်ယာလန်
IL|Israel|အစ္စရေး
IM|Isle of Man|မန်ကျွန်း
IN|India|အိန္ဒိယ
IO|British Indian Ocean Territory|ဗြိတိသျှပိုင် အိန္ဒိယသမုဒ္ဒရာကျွန်းများ
IQ|Iraq|အီရတ်
IR|Iran|အီရန်
IS|Iceland|အိုက်စလန်
IT|Italy|အီတလီ
JE|Jersey|ဂျာစီ
JM|Jamaica|ဂျမေကာ
JO|Jordan|ဂျော်ဒန်
JP|Japan|ဂျပန်
KE|Kenya|ကင်ညာ
KG|Kyrgyzstan|ကာဂျစ္စတန်
KH|Cambodia|ကမ္ဘောဒီးယား
KI|Kiribati|ခီရီဘာတီ
KM|Comoros|ကိုမိုရိုစ်
KN|St. Kitts & Nevis|စိန့်ကစ်နှင့်နီဗီစ်
KP|North Korea|မြောက်ကိုရီးယား
KR|South Korea|တောင်ကိုရီးယား
KW|Kuwait|ကူဝိတ်
KY|Cayman Islands|ကေမန် ကျွန်းစု
KZ|Kazakhstan|ကာဇက်စတန်
LA|Laos|လာအို
LB|Lebanon|လက်ဘနွန်
LC|St. Lucia|စိန့်လူစီယာ
LI|Liechtenstein|လစ်တန်စတိန်း
LK|Sri Lanka|သီရိလင်္ကာ
LR|Liberia|လိုက်ဘေးရီးယား
LS|Lesotho|လီဆိုသို
LT|Lithuania|လစ်သူဝေးနီးယား
LU|Luxembourg|လူဇင်ဘတ်
LV|Latvia|လတ်ဗီးယား
LY|Libya|လစ်ဗျား
MA|Morocco|မော်ရိုကို
MC|Monaco|မိုနာကို
MD|Moldova|မောလ်ဒိုဗာ
ME|Montenegro|မွန်တီနိဂရိုး
MF|St. Martin|စိန့်မာတင်
MG|Madagascar|မဒါဂတ်စကား
MH|Marshall Islands|မာရှယ် ကျွန်းစု
MK|North Macedonia|မြောက် မက်ဆီဒိုးနီးယား
ML|Mali|မာလီ
MM|Myanmar (Burma)|မြန်မာ
MN|Mongolia|မွန်ဂိုးလီးယား
MO|Macao SAR China|မကာအို (တရုတ်ပြည်)
MP|Northern Mariana Islands|မြောက်ပိုင်းမာရီအာနာကျွန်းစု
MQ|Martinique|မာတီနိခ်
MR|Mauritania|မော်ရီတေးနီးယား
MS|Montserrat|မောင့်စဲရက်
MT|Malta|မောလ်တာ
MU|Mauritius|မောရစ်ရှ
MV|Maldives|မော်လ်ဒိုက်
MW|Malawi|မာလာဝီ
MX|Mexico|မက်ကဆီကို
MY|Malaysia|မလေးရှား
MZ|Mozambique|မိုဇမ်ဘစ်
NA|Namibia|နမီးဘီးယား
NC|New Caledonia|နယူး ကယ်လီဒိုနီးယား
NE|Niger|နိုင်ဂျာ
NF|Norfolk Island|နောဖုတ်ကျွန်း
NG|Nigeria|နိုင်ဂျီးရီးယား
NH|Vanuatu|ဗနွားတူ
NI|Nicaragua|နီကာရာဂွါ
NL|Netherlands|နယ်သာလန်
NO|Norway|နော်ဝေ
NP|Nepal|နီပေါ
NR|Nauru|နော်ရူး
NU|Niue|နီဥူအေ
NZ|New Zealand|နယူးဇီလန်
OM|Oman|အိုမန်
PA|Panama|ပနားမား
PE|Peru|ပီရူး
PF|French Polynesia|ပြင်သစ် ပေါ်လီနီးရှား
PG|Papua New Guinea|ပါပူအာ နယူးဂီနီ
PH|Philippines|ဖိလစ်ပိုင်
PK|Pakistan|ပါကစ္စတန်
PL|Poland|ပိုလန်
PM|St. Pierre & Miquelon|စိန့်ပီအဲရ်နှင့် မီကွီလွန်
PN|Pitcairn Islands|ပစ်တ်ကိန်းကျွန်းစု
PR|Puerto Rico|ပေါ်တိုရီကို
PS|Palestinian Territories|ပါလက်စတိုင်း ပိုင်နက်
PT|Portugal|ပေါ်တူဂီ
PW|Palau|ပလာအို
PY|Paraguay|ပါရာဂွေး
QA|Qatar|ကာတာ
RE|Réunion|ရီယူနီယန်
RO|Romania|ရိုမေးနီးယား
RS|Serbia|ဆားဘီးယား
RU|Russia|ရုရှား
RW|Rwanda|ရဝန်ဒါ
SA|Saudi Arabia|ဆော်ဒီအာရေးဘီးယား
SB|Solomon Islands|ဆော်လမွန်ကျွန်းစု
SC|Seychelles|ဆေးရှဲ
SD|Sudan|ဆူဒန်
SE|Sweden|ဆွီဒင်
SG|Singapore|စင်္ကာပူ
SH|St. Helena|စိန့်ဟယ်လယ်နာ
SI|Slovenia|ဆလိုဗေးနီးယား
SJ|Svalbard & Jan Mayen|စဗိုလ်ဘတ်နှင့်ဂျန်မေရန်
SK|Slovakia|ဆလိုဗက်ကီးယား
SL|Sierra Leone|ဆီယာရာ လီယွန်း
SM|San Marino|ဆန်မာရီနို
SN|Senegal|ဆီနီဂေါ
SO|Somalia|ဆိုမာလီယာ
SR|Suriname|ဆူရာနမ်
SS|South Sudan|တောင် ဆူဒန်
ST|São Tomé & Príncipe|ဆောင်တူမေးနှင့် ပရင်စီပီ
SV|El Salvador|အယ်လ်ဆာဗေးဒိုး
SX|Sint Maarten|စင့်မာတင်
SY|Syria|ဆီးရီးယား
SZ|Eswatini|ဆွာဇီလန်
TA|Tristan da Cunha|ထရစ္စတန် ဒါ ကွန်ဟာ
TC|Turks & Caicos Islands|တခ်စ်နှင့်ကာအီကိုစ်ကျွန်းစု
TD|Chad|ချဒ်
TF|French Southern Territories|ပြင်သစ် တောင်ပိုင်း ပိုင်နက်များ
TG|Togo|တိုဂို
TH|Thailand|ထိုင်း
TJ|Tajikistan|တာဂျီကစ္စတန်
TK|Tokelau|တိုကလောင်
TL|Timor-Leste|အရှေ့တီမော
TM|Turkmenistan|တာ့ခ်မင်နစ္စတန်
TN|Tunisia|တူနီးရှား
TO|Tonga|တွန်ဂါ
TR|Türkiye|တူရကီ
TT|Trinidad & Tobago|ထရီနီဒတ်နှင့် တိုဘက်ဂို
TV|Tuvalu|တူဗားလူ
TW|Taiwan|ထိုင်ဝမ်
TZ|Tanzania|တန်ဇန်းနီးယား
UA|Ukraine|ယူကရိန်း
UG|Uganda|ယူဂန်းဒါး
UM|U.S. Outlying Islands|ယူနိုက်တက်စတိတ် ကျွန်းနိုင်ငံများ
UN|United Nations|ကုလသမဂ္ဂ
US|United States|အမေရိကန် ပြည်ထောင်စု
UY|Uruguay|ဥရုဂွေး
UZ|Uzbekistan|ဥဇဘက်ကစ္စတန်
VA|Vatican City|ဗာတီကန်စီးတီး
VC|St. Vincent & Grenadines|စိန့်ဗင်းဆင့်နှင့် ဂရိနေဒိုင်
VD|Vietnam|ဗီယက်နမ်
VE|Venezuela|ဗင်နီဇွဲလား
VG|British Virgin Islands|ဗြိတိသျှ ဗာဂျင်း ကျွန်းစု
VI|U.S. Virgin Islands|ယူအက်စ် ဗာဂျင်း ကျွန်းစု
VN|Vietnam|ဗီယက်နမ်
VU|Vanuatu|ဗနွားတူ
WF|Wallis & Futuna|ဝေါလစ်နှင့် ဖူကျူးနား
WS|Samoa|ဆမိုးအား
XK|Kosovo|ကိုဆိုဗို
YE|Yemen|ယီမင်
YT|Mayotte|မေယော့
ZA|South Africa|တောင်အာဖရိက
ZM|Zambia|ဇမ်ဘီယာ
ZW|Zimbabwe|ဇင်ဘာဘွေ
)";
}

}  // namespace vamu::flags
