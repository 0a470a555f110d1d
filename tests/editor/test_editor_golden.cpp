// The whole editor as a user first sees it, at scale 1 and 2, compared with reference images
// (tests/data/golden/editor_x1.png and editor_x2.png; tests/data/golden/README.md says how to
// regenerate them).

#include "EditorFixture.h"

#include "controls/ZVUMeter.h"
#include "tests/platform/graphics/GoldenImage.h"

using namespace editortest;

class EditorGoldenTest : public EditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(EditorGoldenTest, TheWholeEditorMatchesTheReferenceImage)
{
  const int scale = GetParam();
  host->SetChannelName("Vocal bus");
  Close();
  Plug().SetEditorSize(800, 300, static_cast<float>(scale));
  Open();
  Tick();
  // Fixed readings, as an idle tick hands them over while audio plays.
  auto* input = dynamic_cast<ZVUMeter*>(Tagged(TagInputMeter));
  auto* output = dynamic_cast<ZVUMeter*>(Tagged(TagOutputMeter));
  auto* needle = dynamic_cast<ZVUMeterVintage*>(Tagged(TagReductionMeter));
  input->SetLevel(0, 0.5);
  input->SetLevel(1, 0.71);
  output->SetLevel(0, 1.12);
  output->SetLevel(1, 0.9);
  needle->Needle = needle->NeedleTarget = 0.6;
  ui->DrawAll();
  golden::ExpectMatches(ui->GetSurface(), "editor_x" + std::to_string(scale) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorGoldenTest, ::testing::Values(1, 2));
