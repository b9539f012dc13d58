// The maker's web pages that the General tab opens; settings of the build (Vite environment variables).
const site = (import.meta.env.VITE_KESTROVA_SITE_URL as string | undefined) ?? "https://kestrova.app";

export const makerLinks = {
  privacy: `${site}/privacy`,
  newsletter: `${site}/#newsletter`,
  sponsor: (import.meta.env.VITE_KESTROVA_SPONSOR_URL as string | undefined) ?? "https://github.com/sponsors/kestrova",
};
